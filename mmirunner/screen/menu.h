#ifndef MMIRUNNER_SCREEN_MENU_H
#define MMIRUNNER_SCREEN_MENU_H

// Paged menus: a title bar, one 80-pixel row per item, a selection bar and the buttons
// "下一页" (next page) and "返回" (back). Touch a row to choose it, or move the bar with volume
// down and choose with volume up.

#define MENU_MAX_ROWS 48   // row 0 stays empty: 47 items
#define MENU_ROW_BYTES 64

// Menu key actions of device_handle_key.
#define MENU_NO_ACTION -1
#define MENU_HIGHLIGHT_DOWN -3
#define MENU_SELECT -4
#define MENU_GO_BACK -5
#define MENU_GO_HOME -6
#define MENU_NEXT_PAGE -7

// The chosen item index, or -1 when the menu was left.
int ui_show_menu(const char* title, const char* const* items, int root, int selected,
                 int item_count);
int ui_update_menu(int selection, int item_count);
int ui_text_visible(void);
void ui_set_text_visible(int visible);
void ui_reset_screen(void);
int device_handle_key(int key, int visible);

// The paging state carried from one menu to the next.
int ui_menu_change(void);
int ui_page_shown(void);
void ui_set_menu_paging(int page_shown, int menu_change);
// Text of row j (1 on) of the menu loaded last.
const char* ui_menu_row(int j);

#endif
