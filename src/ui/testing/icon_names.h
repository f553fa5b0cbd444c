#pragma once
// Test support: the names of every embedded icon (icons/NAME.svg), as the views ask for them.

namespace vorn::ui::test_support {

inline constexpr const char* kIconNames[] = {"search",
                                             "magnifer",
                                             "expand",
                                             "sidebar-left",
                                             "sidebar-right",
                                             "alt-arrow-down",
                                             "alt-arrow-right",
                                             "new-note",
                                             "settings",
                                             "feedback",
                                             "plus",
                                             "check",
                                             "pin",
                                             "paperclip",
                                             "archive-minimalistic",
                                             "trash-bin-minimalistic",
                                             "folder",
                                             "folder-with-files",
                                             "star",
                                             "tag",
                                             "checklist",
                                             "document",
                                             "terminal",
                                             "sparkles",
                                             "global",
                                             "key-minimalistic",
                                             "users-group",
                                             "chat-round-line",
                                             "pen",
                                             "eraser",
                                             "shape-star",
                                             "shape-bubble",
                                             "shape-hexagon",
                                             "shape-roundrect"};

}  // namespace vorn::ui::test_support
