/*
 * Puts the array, list, map, set and string buffers through scripted or random operations. The
 * random tests apply the same step to the container and to a standard library model and compare
 * the two as they go, so a failure shows near the step that caused it. Fixed seeds make a failing
 * run repeatable. CheckAA is the structural check for the trees: it recurses from the root and
 * returns a node count, which the map test sets against the model to notice lost nodes.
 */
#include "core/PdfList.h"
#include "core/PdfMap.h"
#include "core/PdfString.h"
#include "core/PdfVector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Checks the AA rules and the parent links of every node; returns the node count.
template <typename Node>
unsigned CheckAA(const Node* node, const Node* parent)
{
    if (!node)
        return 0;
    EXPECT_EQ(node->parent, parent);
    if (node->left) {
        EXPECT_EQ(node->left->level, node->level - 1);
    } else {
        EXPECT_EQ(node->level, 1);
    }
    if (node->right) {
        // A right child may share its parent's level, but two such links in a row are not allowed;
        // the test on the grandchild below catches that.
        EXPECT_TRUE(node->right->level == node->level || node->right->level == node->level - 1);
        if (node->right->right) {
            EXPECT_LT(node->right->right->level, node->level);
        }
    }
    // Above level 1 both children must exist, which is what keeps the depth logarithmic in the
    // number of nodes.
    if (node->level > 1) {
        EXPECT_NE(node->left, nullptr);
        EXPECT_NE(node->right, nullptr);
    }
    return 1 + CheckAA(node->left, node) + CheckAA(node->right, node);
}

}  // namespace

TEST(VectorTest, MatchesModelAndGrowsInSteps)
{
    std::mt19937 rng(1);
    CPdfVector<int, 7> v;
    std::vector<int> model;
    for (int step = 0; step < 5000; ++step) {
        unsigned op = rng() % 10;
        // Six steps in ten append one value, three append a block of 0 to 5 values and one
        // shrinks. Appending a block of 0 must still return PDF_OK.
        if (op < 6) {
            int x = static_cast<int>(rng());
            ASSERT_EQ(v.Append(x), PDF_OK);
            model.push_back(x);
        } else if (op < 9) {
            int block[5] = {1, 2, 3, 4, 5};
            unsigned n = rng() % 6;
            ASSERT_EQ(v.Append(block, n), PDF_OK);
            model.insert(model.end(), block, block + n);
        } else {
            // The modulo gives a size below the current one, so SetSize does not grow the vector
            // here; the empty case avoids a modulo by zero.
            unsigned n = model.empty() ? 0 : rng() % model.size();
            v.SetSize(n);
            model.resize(n);
        }
        ASSERT_EQ(v.Size(), model.size());
        ASSERT_EQ(v.Capacity() % 7, 0u);
        ASSERT_GE(v.Capacity(), v.Size());
    }
    for (unsigned i = 0; i < model.size(); ++i)
        ASSERT_EQ(v[i], model[i]);
}

TEST(ListTest, RandomOperationsMatchModelWithLinksIntact)
{
    std::mt19937 rng(2);
    CPdfList<int> list;
    std::list<int> model;
    for (int step = 0; step < 4000; ++step) {
        unsigned op = rng() % 4;
        // Reaches one past the size. With 3 elements, index 3 is valid for Insert but not for
        // Remove, and index 4 is refused by both.
        unsigned index = rng() % (model.size() + 2);
        int x = static_cast<int>(rng() % 1000);
        auto at = model.begin();
        // Clamped, because advancing a std::list iterator beyond end() is undefined.
        std::advance(at, std::min<size_t>(index, model.size()));
        if (op == 0) {
            ASSERT_EQ(list.Append(x), PDF_OK);
            model.push_back(x);
        } else if (op == 1) {
            int status = list.Insert(index, x);
            if (index <= model.size()) {
                ASSERT_EQ(status, PDF_OK);
                model.insert(at, x);
            } else {
                ASSERT_EQ(status, PDF_ERR_NOT_FOUND);
            }
        } else if (op == 2) {
            int status = list.Remove(index);
            if (index < model.size()) {
                ASSERT_EQ(status, PDF_OK);
                model.erase(at);
            } else {
                ASSERT_EQ(status, PDF_ERR_NOT_FOUND);
            }
        } else if (index < model.size()) {
            ASSERT_EQ(list.NodeAt(index)->value, *at);
        } else {
            ASSERT_EQ(list.NodeAt(index), nullptr);
        }
        ASSERT_EQ(list.Count(), model.size());
    }
    // Forward and backward walks agree with the model.
    auto it = model.begin();
    const CPdfList<int>::Node* prev = nullptr;
    for (auto* node = list.Head(); node; prev = node, node = node->next, ++it) {
        ASSERT_EQ(node->value, *it);
        ASSERT_EQ(node->prev, prev);
    }
    // After the walk prev is the last node reached, or null for an empty list.
    EXPECT_EQ(list.Tail(), prev);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
}

TEST(MapTest, RandomInsertsKeepOrderLookupAndBalance)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 20; ++round) {
        CPdfMap<int, int, CPdfIntOrder> map;
        std::map<int, int> model;
        // Odd rounds draw from 50 keys, -25 to 24, so most steps meet a key that exists; even
        // rounds draw from 100000 and mostly insert.
        unsigned range = round % 2 ? 50 : 100000;
        for (int step = 0; step < 400; ++step) {
            int key = static_cast<int>(rng() % range) - static_cast<int>(range / 2);
            int value = static_cast<int>(rng());
            auto* found = map.Find(key);
            if (model.count(key)) {
                ASSERT_NE(found, nullptr);
                ASSERT_EQ(found->value, model[key]);
                found->value = value;
            } else {
                ASSERT_EQ(found, nullptr);
                ASSERT_EQ(map.Insert(key, value), PDF_OK);
            }
            model[key] = value;
            ASSERT_EQ(CheckAA(map.Root(), static_cast<decltype(map.Root())>(nullptr)), model.size());
        }
        ASSERT_EQ(map.Count(), model.size());
        auto it = model.begin();
        for (auto* node = map.First(); node; node = map.Next(node), ++it) {
            ASSERT_EQ(node->key, it->first);
            ASSERT_EQ(node->value, it->second);
        }
        EXPECT_EQ(it, model.end());
        unsigned n = static_cast<unsigned>(rng() % model.size());
        EXPECT_EQ(map.At(n)->key, std::next(model.begin(), n)->first);
        EXPECT_EQ(map.At(map.Count()), nullptr);

        std::vector<int> visited;
        // Clear hands the nodes to the callback in key order, and the keys are copied out during
        // the call.
        map.Clear([&](decltype(map.Root()) node) { visited.push_back(node->key); });
        EXPECT_EQ(visited.size(), model.size());
        EXPECT_TRUE(std::is_sorted(visited.begin(), visited.end()));
        EXPECT_EQ(map.Count(), 0u);
        EXPECT_EQ(map.Root(), nullptr);
    }
}

TEST(MapTest, StringKeysFollowStrcmp)
{
    // The last key starts with byte 0xC3. strcmp compares bytes as unsigned, so it sorts after
    // "a"; a signed comparison would put it first.
    const char* keys[] = {"Type", "Pages", "Outlines", "AcroForm", "Names", "a", "Z", "\xC3\xA9"};
    CPdfMap<const char*, int, CPdfStrOrder> map;
    std::map<std::string, int> model;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(map.Insert(keys[i], i), PDF_OK);
        model[keys[i]] = i;
    }
    auto it = model.begin();
    for (auto* node = map.First(); node; node = map.Next(node), ++it)
        EXPECT_STREQ(node->key, it->first.c_str());
    EXPECT_EQ(map.Find("Names")->value, 4);
    // A prefix of a stored key is not a match.
    EXPECT_EQ(map.Find("Name"), nullptr);
}

TEST(SetTest, AscendingInsertsAreBalancedWithTheRootHighest)
{
    CPdfSet<int, CPdfIntOrder> set;
    for (int k = 1; k <= 7; ++k)
        ASSERT_EQ(set.Insert(k), PDF_OK);
    int expected = 1;
    for (auto* node = set.First(); node; node = set.Next(node))
        EXPECT_EQ(node->key, expected++);
    EXPECT_EQ(expected, 8);
    CheckAA(set.Root(), static_cast<decltype(set.Root())>(nullptr));
    for (auto* node = set.First(); node; node = set.Next(node))
        EXPECT_LE(node->level, set.Root()->level);
    // Were the keys merely chained to the right, the root would stay on level 1.
    EXPECT_GT(set.Root()->level, 1);

    // A long ascending run stays logarithmic in depth.
    CPdfSet<int, CPdfIntOrder> big;
    for (int k = 0; k < 100000; ++k)
        ASSERT_EQ(big.Insert(k), PDF_OK);
    // A tree whose root is on level L has at least 2^L - 1 nodes. Level 17 would need 131071, more
    // than the 100000 inserted, so the bound has one level to spare.
    EXPECT_LE(big.Root()->level, 17);
    EXPECT_NE(big.Find(99999), nullptr);
    EXPECT_EQ(big.Find(100000), nullptr);
}

TEST(StringBufferTest, GrowsInStepsOfTen)
{
    CPdfStringBuffer text;
    EXPECT_EQ(text.Data(), nullptr);
    EXPECT_EQ(text.Capacity(), 0u);
    // Growth goes to the next multiple of ten above the request: 25 gives 30, and 30 on a new
    // buffer gives 40, as the end of this test shows. A buffer that already holds 30 is left as it
    // is.
    ASSERT_EQ(text.Reserve(25), PDF_OK);
    EXPECT_EQ(text.Capacity(), 30u);
    ASSERT_EQ(text.Reserve(30), PDF_OK);
    EXPECT_EQ(text.Capacity(), 30u);
    for (unsigned short u = 1; u <= 29; ++u)
        ASSERT_EQ(text.AppendChar(u), PDF_OK);
    EXPECT_EQ(text.Capacity(), 30u);  // 29 units and the terminator
    ASSERT_EQ(text.AppendChar(30), PDF_OK);
    EXPECT_EQ(text.Capacity(), 40u);
    EXPECT_EQ(text.Length(), 30u);
    EXPECT_EQ(text.Data()[30], 0);
    EXPECT_EQ(text.Data()[29], 30);

    CPdfStringBuffer reserved;
    ASSERT_EQ(reserved.Reserve(30), PDF_OK);
    EXPECT_EQ(reserved.Capacity(), 40u);
}

TEST(StringBufferTest, AppendAssignAndEmptyKeepTheTerminator)
{
    CPdfAsciiStringBuffer text;
    ASSERT_EQ(text.Append("abc", 3), PDF_OK);
    // The length argument counts, not the literal: two characters of "defg" are appended.
    ASSERT_EQ(text.Append(CPdfStringT<char>("defg", 2)), PDF_OK);
    EXPECT_STREQ(text.CStr(), "abcde");
    EXPECT_EQ(text.Length(), 5u);
    ASSERT_EQ(text.Assign("xy", 2), PDF_OK);
    EXPECT_STREQ(text.CStr(), "xy");
    text.Empty();
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_STREQ(text.CStr(), "");
    // CStr gives an empty string even before anything has been stored, unlike Data, which is null
    // on a new buffer.
    CPdfAsciiStringBuffer never;
    EXPECT_STREQ(never.CStr(), "");
}
