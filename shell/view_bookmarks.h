// Putting the selection in view, and four camera bookmarks per level: Ctrl+F5 ... Ctrl+F8
// store where the camera is and where it looks, F5 ... F8 go back there. The bookmarks are
// kept in the settings file's [Bookmarks] section under the level's .swp path, so each
// level has its own four, across runs.
#pragma once

inline constexpr int kBookmarkCount = 4;

// Moves the camera to look at the primary selected object as the object window's jump
// does (its angles stay). Nothing without a selection.
void FrameSelectionCommand();

// Bookmark `slot` (0 ... 3) of the open level: store the camera, or put it back (nothing
// when no level runs or the slot is empty).
void StoreBookmark(int slot);
void RecallBookmark(int slot);

// The keys' commands.
void StoreBookmark1();
void StoreBookmark2();
void StoreBookmark3();
void StoreBookmark4();
void RecallBookmark1();
void RecallBookmark2();
void RecallBookmark3();
void RecallBookmark4();
