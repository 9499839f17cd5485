// The uninstaller's pages: the choice of components to remove.
#ifndef VQ_UNINSTALL_PAGES_H
#define VQ_UNINSTALL_PAGES_H

class UnInstaller;

// Shows the selection page and runs the sequencer: 0 when the user finished, else the
// sequencer's abort (-1) or quit (-2).
int runUninstallPages(UnInstaller& app);

#endif
