/*
 * Checks how content objects behave as a tree: boxes that flow from children to ancestors,
 * graphics state inherited from parents, and references and links that stay right when nodes are
 * added, removed or outlive their owner. Tests build small trees by hand, holding their own
 * reference in a CRef while the group or page holds another. The box, line width and opacity
 * tables build a fresh tree per row, so one row cannot affect the next.
 */
#include "ContentTestSupport.h"

#include "core/PdfErrors.h"

#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <vector>

namespace {

// A form child with the given box.
CPdfContentForm* BoxedForm(float x1, float y1, float x2, float y2)
{
    CPdfContentForm* pForm = NewForm();
    EXPECT_EQ(pForm->SetBoundingBox({x1, y1}, {x2, y2}), PDF_OK);
    return pForm;
}

// Hands the child over: Add takes a reference of its own, so dropping the creator's leaves the
// group as sole owner.
void AddOwned(CPdfContentGroup* pGroup, CPdfContentObject* pChild)
{
    EXPECT_EQ(pGroup->Add(pChild), PDF_OK);
    pChild->Release();
}

}  // namespace

TEST(ContentTreeTest, CreateByType)
{
    for (int type : {PDF_CONTENT_GROUP, PDF_CONTENT_FORM, PDF_CONTENT_PATH}) {
        CPdfContentObject* pObject = nullptr;
        ASSERT_EQ(CPdfContentObject::Create(type, &pObject), PDF_OK);
        EXPECT_EQ(pObject->GetType(), type);
        EXPECT_EQ(pObject->RefCount(), 1);
        pObject->Release();
    }
    CPdfContentObject* pObject = nullptr;
    EXPECT_EQ(CPdfContentObject::Create(3, &pObject), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(CPdfContentObject::Create(-1, &pObject), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(pObject, nullptr);
}

TEST(ContentTreeTest, GroupBoxIsTheUnionOfItsChildren)
{
    // Boxes without width or height take no part in the union. The row with a zero-height child
    // first shows that the union may not simply start from the first child: {3, 3, 9, 3} would
    // pull the low corner from 5 to 3. With no child left to count, the box is all zeros.
    struct {
        const char* name;
        std::vector<CPdfRect> children;
        CPdfRect expected;
    } table[] = {
        {"union", {{0, 0, 10, 10}, {5, 5, 20, 30}}, {0, 0, 20, 30}},
        {"zero-width child ignored", {{0, 0, 10, 10}, {5, 5, 20, 30}, {3, 3, 3, 9}}, {0, 0, 20, 30}},
        {"zero-height child first", {{3, 3, 9, 3}, {5, 5, 20, 30}}, {5, 5, 20, 30}},
        {"negative coordinates", {{-10, -20, -5, -1}, {1, 1, 2, 2}}, {-10, -20, 2, 2}},
        {"no children with area", {{3, 3, 3, 9}}, {0, 0, 0, 0}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        CRef<CPdfContentGroup> group(NewGroup());
        for (const CPdfRect& box : row.children)
            AddOwned(group.get(), BoxedForm(box.x1, box.y1, box.x2, box.y2));
        EXPECT_BOX(group.get(), row.expected.x1, row.expected.y1, row.expected.x2, row.expected.y2);
        // A full recomputation must agree with the box that the Add calls built up.
        EXPECT_EQ(group->RecomputeBounds(), PDF_OK);
        EXPECT_BOX(group.get(), row.expected.x1, row.expected.y1, row.expected.x2, row.expected.y2);
    }
}

TEST(ContentTreeTest, RemovingChildrenShrinksTheBox)
{
    CRef<CPdfContentGroup> group(NewGroup());
    CRef<CPdfContentForm> small(BoxedForm(0, 0, 10, 10));
    CRef<CPdfContentForm> large(BoxedForm(5, 5, 20, 30));
    ASSERT_EQ(group->Add(small.get()), PDF_OK);
    ASSERT_EQ(group->Add(large.get()), PDF_OK);
    EXPECT_EQ(large->RefCount(), 2);
    EXPECT_EQ(group->Remove(large.get()), PDF_OK);
    // Remove clears the link to the parent and drops the group's reference, and the box falls back
    // to what small alone covers.
    EXPECT_EQ(large->GetParent(), nullptr);
    EXPECT_EQ(large->RefCount(), 1);
    EXPECT_BOX(group.get(), 0, 0, 10, 10);
    EXPECT_EQ(group->Remove(large.get()), PDF_ERR_NOT_FOUND);
    EXPECT_EQ(group->Remove(small.get()), PDF_OK);
    EXPECT_BOX(group.get(), 0, 0, 0, 0);
    EXPECT_EQ(group->GetChildCount(), 0u);
}

TEST(ContentTreeTest, BoxesAreNormalisedClampedAndPropagatedToTheRoot)
{
    CRef<CPdfContentPage> page(NewPage(0, 0, 100, 100));
    CRef<CPdfContentGroup> root(NewGroup());
    CRef<CPdfContentGroup> middle(NewGroup());
    CRef<CPdfContentForm> leaf(NewForm());
    ASSERT_EQ(page->SetContent(root.get()), PDF_OK);
    ASSERT_EQ(root->Add(middle.get()), PDF_OK);
    ASSERT_EQ(middle->Add(leaf.get()), PDF_OK);
    EXPECT_EQ(leaf->GetContentPage(), page.get());

    // Put in order, the corners span x from -5 to 10 and y from 10 to 120, and the page's crop box
    // cuts that to 0, 10, 10, 100. Both groups take the same box, as the leaf is their only
    // content.
    ASSERT_EQ(leaf->SetBoundingBox({-5, 120}, {10, 10}), PDF_OK);
    EXPECT_BOX(leaf.get(), 0, 10, 10, 100);
    EXPECT_BOX(middle.get(), 0, 10, 10, 100);
    EXPECT_BOX(root.get(), 0, 10, 10, 100);

    ASSERT_EQ(root->SetBoundingBox({200, 300}, {-50, -60}), PDF_OK);
    EXPECT_BOX(root.get(), 0, 0, 100, 100);

    // Without a page only the order is mended.
    CRef<CPdfContentForm> loose(NewForm());
    ASSERT_EQ(loose->SetBoundingBox({-5, 120}, {-10, 10}), PDF_OK);
    EXPECT_BOX(loose.get(), -10, 10, -5, 120);

    // A coordinate that is not finite is refused and nothing is stored, so the leaf keeps its
    // earlier box.
    EXPECT_EQ(leaf->SetBoundingBox({NAN, 0}, {1, 1}), PDF_ERR_WRONG_TYPE);
    EXPECT_EQ(leaf->SetBoundingBox({0, 0}, {1, INFINITY}), PDF_ERR_WRONG_TYPE);
    EXPECT_BOX(leaf.get(), 0, 10, 10, 100);
}

TEST(ContentTreeTest, LineWidthIsInherited)
{
    // A width counts only if it is finite and above zero. The child's own width wins, then the
    // parent's, then the default of 1: {2, -4} gives 2 from the parent, and {-1, 0} gives 1
    // because neither counts.
    struct {
        float parent;
        float child;
        float expected;
    } table[] = {
        {0, 0, 1.0f}, {2, 0, 2}, {2, 3, 3}, {-1, 0, 1.0f}, {2, -4, 2}, {NAN, 0, 1.0f}, {INFINITY, 0, 1.0f},
        {2, NAN, 2},  {2, INFINITY, 2},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.parent << " " << row.child);
        CRef<CPdfContentGroup> parent(NewGroup());
        CRef<CPdfContentForm> child(NewForm());
        ASSERT_EQ(parent->Add(child.get()), PDF_OK);
        parent->SetLineWidth(row.parent);
        child->SetLineWidth(row.child);
        EXPECT_FLOAT_EQ(child->GetLineWidth(), row.expected);
    }
}

TEST(ContentTreeTest, OpacityIsInherited)
{
    // A value counts as opacity only from 0 to 255. Unlike line width, 0 is a real setting: {100,
    // 0} gives 0, whereas {100, 300} falls back to the parent's 100. With nothing valid in either
    // object the result is -1.
    struct {
        int parent;
        int child;
        int expected;
    } table[] = {
        {-1, -1, -1}, {300, -1, -1}, {-1, 300, -1}, {256, 256, -1}, {100, -1, 100},
        {100, 300, 100}, {100, 0, 0}, {-1, 255, 255}, {INT32_MIN, 7, 7},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(testing::Message() << row.parent << " " << row.child);
        CRef<CPdfContentGroup> parent(NewGroup());
        CRef<CPdfContentForm> child(NewForm());
        ASSERT_EQ(parent->Add(child.get()), PDF_OK);
        // The setter accepts values out of range and keeps them as given; the range matters when
        // the effective opacity is read.
        EXPECT_EQ(parent->SetOpacity(row.parent), PDF_OK);
        EXPECT_EQ(child->SetOpacity(row.child), PDF_OK);
        EXPECT_EQ(child->GetOpacity(), row.expected);
        EXPECT_EQ(child->HasOpacity(), row.expected != -1);
        EXPECT_EQ(child->GetOwnOpacity(), row.child);
    }
}

TEST(ContentTreeTest, StrokeColourIsInherited)
{
    CRef<CPdfContentGroup> parent(NewGroup());
    CRef<CPdfContentForm> child(NewForm());
    ASSERT_EQ(parent->Add(child.get()), PDF_OK);
    EXPECT_EQ(child->GetStrokeColorRGB(), 0xFF000000u);
    EXPECT_STREQ(child->GetStrokeColorSpaceName(), "DeviceRGB");

    // The top byte 0xAB is dropped. The rest is split into components: 0x33 is 51, and 51 / 255 =
    // 0.2; likewise 0x66 gives 0.4 and 0x99 gives 0.6. Reading the colour back puts 0xFF on top.
    ASSERT_EQ(parent->SetStrokeColorRGB(0xAB336699), PDF_OK);
    CPdfColorComponents components;
    ASSERT_EQ(parent->GetStrokeColorComponents(components), PDF_OK);
    ASSERT_EQ(components.Size(), 3u);
    EXPECT_FLOAT_EQ(components[0], 0.2f);
    EXPECT_FLOAT_EQ(components[1], 0.4f);
    EXPECT_FLOAT_EQ(components[2], 0.6f);
    EXPECT_EQ(parent->GetStrokeColorRGB(), 0xFF336699u);
    EXPECT_EQ(child->GetStrokeColorRGB(), 0xFF336699u);
    ASSERT_EQ(child->GetStrokeColorComponents(components), PDF_OK);
    ASSERT_EQ(components.Size(), 3u);
    EXPECT_FLOAT_EQ(components[2], 0.6f);

    // The child's own colour hides the inherited one and must not reach up to the parent.
    ASSERT_EQ(child->SetStrokeColorRGB(0x000080), PDF_OK);
    EXPECT_EQ(child->GetStrokeColorRGB(), 0xFF000080u);
    EXPECT_EQ(parent->GetStrokeColorRGB(), 0xFF336699u);
}

TEST(ContentTreeTest, ComponentsToARGB)
{
    // The number of components picks the colour model: one is grey, three RGB, four CMYK, where
    // all zeros mean no ink and so white. Two components or none give 0, which differs from opaque
    // black, 0xFF000000. For 0.5 the product 127.5 is rounded up to 128, 0x80.
    struct {
        std::vector<float> components;
        uint32_t expected;
    } table[] = {
        {{0.5f}, 0xFF808080u},
        {{1.0f}, 0xFFFFFFFFu},
        {{0.2f, 0.4f, 0.6f}, 0xFF336699u},
        {{0, 0, 0, 0}, 0xFFFFFFFFu},
        {{0.25f, 0.5f}, 0u},
        {{}, 0u},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.components.size());
        EXPECT_EQ(StrokeColorToARGB(row.components.data(), static_cast<unsigned>(row.components.size())),
                  row.expected);
    }
    CPdfColorComponents components;
    // Components are rounded to four decimals: 0x80 is 128 / 255 = 0.50196, stored as 0.502, and
    // 0x01 is 0.00392, stored as 0.0039. The top byte 0x12 has no effect.
    ASSERT_EQ(ColorFromRGB(0x12FF8001, components), PDF_OK);
    ASSERT_EQ(components.Size(), 3u);
    EXPECT_FLOAT_EQ(components[0], 1.0f);
    EXPECT_FLOAT_EQ(components[1], 0.502f);
    EXPECT_FLOAT_EQ(components[2], 0.0039f);
}

TEST(ContentTreeTest, EffectiveMatrixIncludesTheDirectParentOnly)
{
    CRef<CPdfContentGroup> grandparent(NewGroup());
    CRef<CPdfContentGroup> parent(NewGroup());
    CRef<CPdfContentForm> child(NewForm());
    ASSERT_EQ(grandparent->Add(parent.get()), PDF_OK);
    ASSERT_EQ(parent->Add(child.get()), PDF_OK);
    // The child's matrix is applied first, then the parent's: the x shift is 5 * 2 + 10 = 20 and
    // the y shift 5 * 2 + 0 = 10. The opposite order would give 15 and 5. The grandparent's 1000
    // must not show up in the result.
    const float scale[6] = {2, 0, 0, 2, 10, 0};
    const float shift[6] = {1, 0, 0, 1, 5, 5};
    const float far[6] = {1, 0, 0, 1, 1000, 1000};
    ASSERT_EQ(grandparent->SetMatrix(far), PDF_OK);
    ASSERT_EQ(parent->SetMatrix(scale), PDF_OK);
    ASSERT_EQ(child->SetMatrix(shift), PDF_OK);
    CPdfMatrix m;
    child->GetEffectiveMatrix(&m);
    const float expected[6] = {2, 0, 0, 2, 20, 10};
    const float got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(got[i], expected[i]) << i;
    grandparent->GetEffectiveMatrix(&m);
    EXPECT_FLOAT_EQ(m.e, 1000);

    const float bad[6] = {1, 0, 0, 1, NAN, 0};
    EXPECT_EQ(child->SetMatrix(bad), PDF_ERR_WRONG_TYPE);
    float stored[6];
    child->GetMatrix(stored);
    EXPECT_FLOAT_EQ(stored[4], 5);
}

TEST(ContentTreeTest, AddRefusesPlacesThatBreakTheTree)
{
    CRef<CPdfContentPage> page(NewPage(0, 0, 100, 100));
    CRef<CPdfContentGroup> root(NewGroup());
    CRef<CPdfContentGroup> inner(NewGroup());
    CRef<CPdfContentForm> child(BoxedForm(1, 1, 5, 5));
    CRef<CPdfContentGroup> other(NewGroup());
    ASSERT_EQ(page->SetContent(root.get()), PDF_OK);
    ASSERT_EQ(root->Add(inner.get()), PDF_OK);
    ASSERT_EQ(inner->Add(child.get()), PDF_OK);
    // These two have no page and pageless has no parent, so adding pageless to below can fail only
    // because it would close a loop.
    CRef<CPdfContentGroup> pageless(NewGroup());
    CRef<CPdfContentGroup> below(NewGroup());
    ASSERT_EQ(pageless->Add(below.get()), PDF_OK);

    struct {
        const char* name;
        CPdfContentGroup* group;
        CPdfContentObject* object;
    } table[] = {
        {"object with a parent", other.get(), child.get()},
        {"a page's root", other.get(), root.get()},
        {"the group itself", inner.get(), inner.get()},
        {"an ancestor", below.get(), pageless.get()},
        {"null", other.get(), nullptr},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        // Taken before the call, so that a refused Add can be shown to leave count, references and
        // parent untouched.
        unsigned nCount = row.group->GetChildCount();
        int nRefs = row.object ? row.object->RefCount() : 0;
        CPdfContentGroup* pParent = row.object ? row.object->GetParent() : nullptr;
        EXPECT_EQ(row.group->Add(row.object), PDF_ERR_INVALID);
        EXPECT_EQ(row.group->GetChildCount(), nCount);
        if (row.object) {
            EXPECT_EQ(row.object->RefCount(), nRefs);
            EXPECT_EQ(row.object->GetParent(), pParent);
        }
    }
    EXPECT_BOX(root.get(), 1, 1, 5, 5);
}

TEST(ContentTreeTest, NestingIsBounded)
{
    // A chain of groups as deep as allowed, built from the bottom and from the top.
    std::vector<CPdfContentGroup*> chain;
    // One group more than kMaxDepth, so that chain[0] sits at depth 0 and the last group at depth
    // kMaxDepth.
    for (unsigned i = 0; i <= CPdfContentObject::kMaxDepth; ++i)
        chain.push_back(NewGroup());
    // From the second step on, the added group already carries a subtree, so Add has to count the
    // levels below the new child.
    for (unsigned i = CPdfContentObject::kMaxDepth; i > CPdfContentObject::kMaxDepth / 2; --i)
        ASSERT_EQ(chain[i - 1]->Add(chain[i]), PDF_OK) << i;
    // Here the parent sits deeper with each step, so the levels above count. The last step joins
    // the two halves, and both counts matter at once.
    for (unsigned i = 1; i <= CPdfContentObject::kMaxDepth / 2; ++i)
        ASSERT_EQ(chain[i - 1]->Add(chain[i]), PDF_OK) << i;
    CRef<CPdfContentForm> leaf(NewForm());
    EXPECT_EQ(chain.back()->Add(leaf.get()), PDF_ERR_INVALID);
    EXPECT_EQ(chain[CPdfContentObject::kMaxDepth - 1]->Add(leaf.get()), PDF_OK);
    // A two-level subtree does not fit where a leaf does.
    CRef<CPdfContentGroup> pair(NewGroup());
    CRef<CPdfContentForm> pairLeaf(NewForm());
    ASSERT_EQ(pair->Add(pairLeaf.get()), PDF_OK);
    // The pair would land on kMaxDepth and its leaf one level too deep; one group higher both fit.
    EXPECT_EQ(chain[CPdfContentObject::kMaxDepth - 1]->Add(pair.get()), PDF_ERR_INVALID);
    EXPECT_EQ(chain[CPdfContentObject::kMaxDepth - 2]->Add(pair.get()), PDF_OK);
    // These groups are still held by their parents, so the calls drop only the creator's
    // reference. Releasing chain[0] then takes down the whole chain.
    for (unsigned i = 1; i < chain.size(); ++i)
        chain[i]->Release();
    chain[0]->Release();
}

TEST(ContentTreeTest, ChildOutlivesItsGroup)
{
    CRef<CPdfContentForm> child(BoxedForm(0, 0, 10, 10));
    CPdfContentGroup* pGroup = NewGroup();
    ASSERT_EQ(pGroup->Add(child.get()), PDF_OK);
    // The test held the group's only reference, so the group dies here and must clear the child's
    // link and drop its reference to it.
    pGroup->Release();
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->RefCount(), 1);
    // Would reach the freed group without the cleared link.
    EXPECT_EQ(child->SetBoundingBox({1, 1}, {2, 2}), PDF_OK);
    EXPECT_EQ(child->SetLineWidth(3), PDF_OK);
    EXPECT_FLOAT_EQ(child->GetLineWidth(), 3);
}

TEST(ContentTreeTest, RootOutlivesItsPage)
{
    CRef<CPdfContentGroup> root(NewGroup());
    CPdfContentPage* pPage = NewPage(0, 0, 10, 10);
    ASSERT_EQ(pPage->SetContent(root.get()), PDF_OK);
    EXPECT_EQ(root->RefCount(), 2);
    pPage->Release();
    EXPECT_EQ(root->GetContentPage(), nullptr);
    EXPECT_EQ(root->RefCount(), 1);
    // With the page gone, the former 10 by 10 crop box no longer limits the box.
    EXPECT_EQ(root->SetBoundingBox({-5, -5}, {50, 50}), PDF_OK);
    EXPECT_BOX(root.get(), -5, -5, 50, 50);
}

TEST(ContentTreeTest, SetContentKeepsOneRootPerPage)
{
    CRef<CPdfContentPage> page(NewPage(0, 0, 10, 10));
    CRef<CPdfContentPage> second(NewPage(0, 0, 10, 10));
    CRef<CPdfContentGroup> root(NewGroup());
    CRef<CPdfContentForm> child(NewForm());
    ASSERT_EQ(root->Add(child.get()), PDF_OK);
    EXPECT_EQ(page->SetContent(child.get()), PDF_ERR_INVALID);
    EXPECT_EQ(page->GetContent(), nullptr);
    ASSERT_EQ(page->SetContent(root.get()), PDF_OK);
    // Setting the same root again must not drop its last page reference first.
    ASSERT_EQ(page->SetContent(root.get()), PDF_OK);
    EXPECT_EQ(root->RefCount(), 2);
    // A root serves one page at a time, so the second page gets it only after the first has let
    // go.
    EXPECT_EQ(second->SetContent(root.get()), PDF_ERR_INVALID);
    EXPECT_EQ(root->GetContentPage(), page.get());
    ASSERT_EQ(page->SetContent(nullptr), PDF_OK);
    EXPECT_EQ(root->GetContentPage(), nullptr);
    EXPECT_EQ(root->RefCount(), 1);
    EXPECT_EQ(second->SetContent(root.get()), PDF_OK);
}

TEST(ContentTreeTest, EditingFlag)
{
    CRef<CPdfContentPath> path(NewPath());
    EXPECT_FALSE(path->IsEditing());
    EXPECT_EQ(path->StartEditing(), PDF_OK);
    EXPECT_TRUE(path->IsEditing());
    EXPECT_EQ(path->StopEditing(), PDF_OK);
    EXPECT_FALSE(path->IsEditing());
}
