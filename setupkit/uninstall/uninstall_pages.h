// The uninstaller's pages: the choice of components to remove.
#ifndef VQ_UNINSTALL_PAGES_H
#define VQ_UNINSTALL_PAGES_H

#include <string>
#include <vector>

class UnInstaller;

// Shows the selection page and runs the sequencer: 0 when the user finished, else the
// sequencer's abort (-1) or quit (-2).
int runUninstallPages(UnInstaller& app);

// The item numbers an answer names, split at commas and blanks ("12" is item 12 alone). Words
// that are not whole numbers from 1 to count are left out; "All" (any case) names every item.
std::vector<int> chosenNumbers(const std::string& answer, int count);

#endif
