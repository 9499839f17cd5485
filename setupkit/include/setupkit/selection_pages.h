// The numbered component-selection pages both setup programs show: a page that lists a set of
// components by number, and the reading of its answer ("All", or whole item numbers).
#ifndef VQ_SELECTION_PAGES_H
#define VQ_SELECTION_PAGES_H

#include <string>
#include <vector>

#include "setupkit/dialog.h"
#include "setupkit/setup_bool.h"

class Components;

// An input page over list: its text is textFormat with name in its "%s" (as it stands without a
// name), its second text the numbered visible items ("(n)" after an item with n visible
// sub-components), its default answer the numbers of the checked items without visible
// sub-components, or "All". The list's address is its user datum "Components". The page lives
// until the program ends; the sequencer does not own it.
Dialog* createSelectionDialog(Components* list, const char* prompt, DialogActionFunc next,
                              const char* textFormat, const char* name);
// The list a selection page was made for, or null.
Components* selectionList(Dialog* page);
// The item numbers an answer names, split at commas and blanks ("12" is item 12 alone). Words
// that are not whole numbers from 1 to count are left out.
std::vector<int> chosenNumbers(const std::string& answer, int count);
// Applies the page's answer to list: every visible item is deselected (with what lies below it),
// then "All" (any case) or the named numbers pick items; a picked item is selected, or gets its
// default selection with defaults. The answer becomes the page's default when something was
// picked. The number picked, or 99 when the list has no visible item.
int getSelectedComponent(Dialog* page, Components* list, Bool defaults);

#endif
