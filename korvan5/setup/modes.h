// The measurement modes screen: the current method's settings edited in place
// in the status panel, thirteen items, some of which pull others with them,
// and the recalculation of the table's results when the processing changed.
#pragma once

#include <cstdint>

constexpr int MODE_ITEMS = 13;

// The change a key makes to item 1..5 or 10..12 (a toggle or a step through
// the values) with the settings it pulls along; the other items are edited.
void change_mode(int item);
// The item selected after Up (-1) or Down (+1) from item `from`: item 12 is
// skipped outside concentration mode.
int next_mode_item(int from, int step);
// The item under a left click at pixel (x, y), or 0; *key gets F1 or Esc for
// a click on their labels.
int mode_item_at(int x, int y, uint16_t* key);

// The key bar area cleared, with only the labels "F1-помощь" and "Esc-выход".
void show_modes_bar();
// The screen: runs until Esc or Tab. Expects the main screen with its status
// panel and the bar of show_modes_bar drawn by the caller.
void set_modes();
