/*
 * Runs the menu with scripted key presses and checks the item it returns, the paging state it
 * leaves behind, the texts in its row buffer and the colours on screen. The fixture fixes a screen
 * of eight rows per page, and Show plays a key list into one menu call. Paging state is global and
 * outlives a menu, so it is set before each scripted run and cleared around each test.
 */
#include "support/SimRoot.h"

#include "screen/menu.h"

#include <string>

namespace {

class MenuTest : public ScreenTest {
protected:
    void SetUp() override
    {
        MakeScreen(480, 832, 32);  // 8 items per page
        // The expected pages and items below are worked out for eight rows. With another layout
        // they would all be wrong, so the setup stops here.
        ASSERT_EQ(ui_page_num(), 8);
        ASSERT_EQ(ui_text_tp_rows(), 8);
        ui_set_text_visible(1);
        ui_set_menu_paging(0, 0);
    }
    void TearDown() override
    {
        ui_set_menu_paging(0, 0);
        ScreenTest::TearDown();
    }
    static std::vector<std::string> Items(int n)
    {
        std::vector<std::string> items;
        for (int i = 0; i < n; ++i)
            items.push_back("item " + std::to_string(i));
        return items;
    }
    // Returns the index of the selected item, or -1 when a submenu was left. The text pointers
    // refer into items, which must stay unchanged until the menu returns. The optional callback
    // runs while the menu is up, which lets a test capture the screen.
    int Show(const std::vector<std::string>& items, int root, int selected, std::vector<int> keys,
             std::function<void()> first = nullptr)
    {
        std::vector<const char*> texts;
        for (const std::string& s : items)
            texts.push_back(s.c_str());
        // A root menu cannot be left with power, so it is ended by touching row 1 instead.
        keys.push_back(root ? 1 : 116);  // ends the menu should the script not
        // This has to be a named object: an unnamed one would be destroyed before the menu was
        // shown.
        ScriptedKeys script(keys, first);
        return ui_show_menu("title", texts.data(), root, selected, (int)items.size());
    }
};

// Key codes the menu receives: 114 steps down, 115 selects, 107 and 106 are the middle and right
// buttons, 116 is power and 158 is back.
const int D = 114, S = 115, NEXT = 107, HOME = 106, P = 116, BACK = 158;

std::vector<int> times(int key, int n)
{
    return std::vector<int>(n, key);
}

// Lets a table row append to a repeated key: times(D, 8) + {S} is eight steps down and a select,
// which gives item 8, the first of page 1.
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With 23 items the pages hold 0-7, 8-15 and 16-22. Row 8 of the last page is empty, so touching
// it is ignored and the following touch on row 7 selects item 16 + 6 = 22.
TEST_F(MenuTest, PagingAndSelectionScripts)
{
    struct {
        const char* what;
        int items, root, selected;
        // The paging state left by an earlier menu. It matters on entry: with item 9 selected,
        // page 1 is kept, while with item 2 selected the menu goes back to page 0.
        int entryPage, entryChange;
        std::vector<int> keys;
        int result, menuChange, pageShown;
        const char* firstRow;
    } const table[] = {
        {"select the first item", 23, 0, 0, 0, 0, {S}, 0, 0, 0, "item 0"},
        {"next page: items 8-15", 23, 0, 0, 0, 0, {NEXT, S}, 8, 2, 1, "item 8"},
        {"next page twice: items 16-22", 23, 0, 0, 0, 0, {NEXT, NEXT, S}, 16, 3, 2, "item 16"},
        {"next page wraps around", 23, 0, 0, 0, 0, {NEXT, NEXT, NEXT, S}, 0, 1, 0, "item 0"},
        {"down twice", 23, 0, 0, 0, 0, {D, D, S}, 2, 2, 0, "item 0"},
        {"down onto the second page", 23, 0, 0, 0, 0, times(D, 8) + std::vector<int>{S}, 8, 2, 1,
         "item 8"},
        {"down onto the last page", 23, 0, 0, 0, 0, times(D, 16) + std::vector<int>{S}, 16, 3, 2,
         "item 16"},
        {"down to the last item", 23, 0, 0, 0, 0, times(D, 22) + std::vector<int>{S}, 22, 3, 2,
         "item 16"},
        {"down past the last item wraps", 23, 0, 0, 0, 0, times(D, 23) + std::vector<int>{S}, 0,
         1, 0, "item 0"},
        {"next page, then down", 23, 0, 0, 0, 0, {NEXT, D, S}, 9, 2, 1, "item 8"},
        {"touch the third row", 23, 0, 0, 0, 0, {3}, 2, 0, 0, "item 0"},
        {"touch a row of the second page", 23, 0, 0, 0, 0, {NEXT, 3}, 10, 2, 1, "item 8"},
        {"touch an empty row of the last page", 23, 0, 0, 0, 0, {NEXT, NEXT, 8, 7}, 22, 3, 2,
         "item 16"},
        {"back does nothing", 23, 0, 0, 0, 0, {BACK, S}, 0, 0, 0, "item 0"},
        {"power leaves a submenu", 23, 0, 0, 0, 0, {NEXT, P}, -1, 0, 0, "item 8"},
        {"the fail button leaves a submenu", 23, 0, 0, 0, 0, {HOME}, -1, 0, 0, "item 0"},
        {"power does not leave the root menu", 23, 1, 0, 0, 0, {P, S}, 0, 0, 0, "item 0"},
        {"home in the root menu goes to page 0", 23, 1, 0, 0, 0, {NEXT, HOME, S}, 0, 0, 0,
         "item 0"},
        {"home on page 0 does nothing", 23, 1, 0, 0, 0, {HOME, D, S}, 1, 2, 0, "item 0"},
        {"one page: down from the last item selects the first", 5, 0, 0, 0, 0,
         times(D, 5) + std::vector<int>{S}, 0, 0, 0, "item 0"},
        {"one page: down twice", 5, 0, 0, 0, 0, {D, D, S}, 2, 0, 0, "item 0"},
        {"one page: next page keeps the selection", 5, 0, 0, 0, 0, {D, NEXT, S}, 1, 0, 0,
         "item 0"},
        {"entered beyond the touch rows: the page stays", 23, 0, 9, 1, 2, {1}, 8, 2, 1, "item 8"},
        {"entered at the top: back to page 0", 23, 0, 2, 1, 0, {S}, 2, 0, 0, "item 0"},
        {"leaving restores the page of entry", 23, 0, 9, 1, 2, {NEXT, P}, -1, 0, 1, "item 16"},
    };
    for (const auto& row : table) {
        ui_set_menu_paging(row.entryPage, row.entryChange);
        int result = Show(Items(row.items), row.root, row.selected, row.keys);
        EXPECT_EQ(result, row.result) << row.what;
        EXPECT_EQ(ui_menu_change(), row.menuChange) << row.what;
        // Page and row texts can differ after leaving. Entered on page 1 and left from page 2, the
        // menu reports page 1 again, but row 1 still holds "item 16" from the last drawing.
        EXPECT_EQ(ui_page_shown(), row.pageShown) << row.what;
        EXPECT_STREQ(ui_menu_row(1), row.firstRow) << row.what;
    }
}

// Row n holds item n - 1, and the buffer is filled well past the eight visible rows. The 48th item
// does not fit, and its row reads as an empty string.
TEST_F(MenuTest, RowBufferHolds47Items)
{
    Show(Items(48), 0, 0, {S});
    EXPECT_STREQ(ui_menu_row(47), "item 46");
    EXPECT_STREQ(ui_menu_row(48), "");
}

// Rows 1 to 8 map to themselves, other actions are negative, and -1 means no action. Row 9 lies
// beyond the touch rows, and while the text is hidden even valid keys give -1.
TEST_F(MenuTest, KeysMapToMenuActions)
{
    struct {
        int key, visible, action;
    } const table[] = {
        {1, 1, 1},     {8, 1, 8},     {9, 1, -1},   {106, 1, -6}, {107, 1, -7}, {108, 1, -1},
        {113, 1, -1},  {114, 1, -3},  {115, 1, -4}, {116, 1, -5}, {158, 1, -1}, {105, 1, -1},
        {114, 0, -1},  {1, 0, -1},    {0, 1, -1},
    };
    for (const auto& row : table)
        EXPECT_EQ(device_handle_key(row.key, row.visible), row.action) << row.key;
}

TEST_F(MenuTest, ResultRowsAreColouredByVerdictExceptTheSelectedOne)
{
    // The first item carries a success verdict but is also the selected one, so its row must not
    // turn green. The last two have no pass or fail verdict and stay white.
    std::vector<std::string> items = {"- 屏幕:成功", "- 触摸屏:失败", "- 按键:成功",
                                      "- 震动", "- 背光:未测"};
    std::vector<uint8_t> shot;
    Show(items, 0, 0, {S}, [&] { shot = m_sim.Screen(); });
    ASSERT_FALSE(shot.empty());
    // Colours present in the band of menu row j (y 80j to 80j + 80).
    auto colours = [&](int j) {
        std::set<std::vector<int>> found;
        // The outermost lines of the band are left out, so a separator drawn there does not add
        // its colour to the set.
        for (int y = 80 * j + 1; y < 80 * j + 79; ++y)
            for (int x = 0; x < 480; ++x) {
                const uint8_t* p = &shot[((size_t)y * 480 + x) * 3];
                found.insert({p[0], p[1], p[2]});
            }
        return found;
    };
    std::vector<int> green = {0, 255, 0}, red = {255, 0, 0}, white = {255, 255, 255};
    std::vector<int> selText = {17, 9, 14}, selBar = {201, 143, 182};
    // An exact match of two colours: no verdict colour, and no blended shades at the edges of the
    // glyphs.
    EXPECT_EQ(colours(1), (std::set<std::vector<int>>{selBar, selText})) << "selected";
    EXPECT_TRUE(colours(2).count(red));
    EXPECT_TRUE(colours(3).count(green));
    EXPECT_TRUE(colours(4).count(white));
    EXPECT_TRUE(colours(5).count(white));
    EXPECT_FALSE(colours(5).count(green) || colours(5).count(red));
    // The title bar and the separator under the last row.
    EXPECT_EQ(shot[(10 * 480 + 470) * 3], 62);
    // Row 5 ends at y 479, so the separator is at y 480.
    EXPECT_EQ(shot[((size_t)480 * 480 + 5) * 3], 255);
}

}  // namespace
