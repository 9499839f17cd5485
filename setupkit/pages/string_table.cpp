// The built-in page texts of both setup programs: 69 rows in their fixed order. The rows only the
// installer shows carry the installer's texts, so both programs register this one list.
#include "setupkit/page_texts.h"

// clang-format off
const StringTableEntry string_table[] = {
    {"Vendor", "Orlen-Quenthal Alliance"},
    {"Name", "Marquil Server Products"},
    {"dialog_welcome_text",
     "Welcome to the %s installation program\n"
     "This program will install Marquil Server Products and the\n"
     "Marquil Console on your computer.\n\n"
     "It is recommended that you have \"root\" privilege to install the\n"
     "software."},
    {"dialog_welcome_text2",
     "Tips for using the installation program:\n"
     "  - Press \"Enter\" to choose the default and go to the next screen\n"
     "  - Type \"Control-B\" to go back to the previous screen\n"
     "  - Type \"Control-C\" to cancel the installation program\n"
     "  - You can enter multiple items using commas to separate them.\n"
     "    For example: 1, 2, 3 \n"},
    {"dialog_welcome_prompt", "Would you like to continue with installation?"},
    {"kesmar_dialog_welcome_text",
     "Welcome to the %s configuration program\n"
     "This program will configure Marquil Server Products and the\n"
     "Marquil Console on your computer.\n\n"
     "You must have \"root\" privilege to configure the\n"
     "software."},
    {"kesmar_dialog_welcome_text2",
     "Tips for using the configuration program:\n"
     "  - Press \"Enter\" to choose the default and go to the next screen\n"
     "  - Type \"Control-B\" to go back to the previous screen\n"
     "  - Type \"Control-C\" to cancel the configuration program\n"
     "  - You can enter multiple items using commas to separate them.\n"
     "    For example: 1, 2, 3 \n"},
    {"kesmar_dialog_welcome_prompt", "Would you like to continue with configuration?"},
    {"dialog_license_text",
     "BY INSTALLING THIS SOFTWARE YOU ARE CONSENTING TO BE BOUND BY\n"
     "AND ARE BECOMING A PARTY TO THE AGREEMENT FOUND IN THE\n"
     "LICENSE.TXT FILE. IF YOU DO NOT AGREE TO ALL OF THE TERMS\n"
     "OF THIS AGREEMENT, PLEASE DO NOT INSTALL OR USE THIS SOFTWARE."},
    {"dialog_license_prompt", "Do you agree to the license terms?"},
    {"dialog_selection_text1", "%s components:"},
    {"dialog_selection_text2", "%s components:"},
    {"dialog_selection_text3",
     "The following are the %s\ncomponents currently installed on your machine:"},
    {"dialog_clientorserver_text",
     "Select the items you would like to install:\n\n"
     "   1. Marquil Servers\n"
     "       Installs Marquil Servers with the integrated Marquil Console\n"
     "       onto your computer.\n\n"
     "   2. Marquil Console\n"
     "       Installs Marquil Console\n"
     "       as a stand-alone Java application on your computer.\n\n"
     "To accept the default shown in brackets, press the Enter key."},
    {"dialog_clientorserver_prompt", "Select the component you want to install"},
    {"kesmar_dialog_clientorserver_text",
     "Select the items you would like to configure:\n\n"
     "   1. Marquil Servers\n"
     "       Configures Marquil Servers with the integrated Marquil Console\n"
     "       onto your computer.\n\n"
     "   2. Marquil Console\n"
     "       Configures Marquil Console\n"
     "       as a stand-alone Java application on your computer.\n\n"
     "To accept the default shown in brackets, press the Enter key."},
    {"kesmar_dialog_clientorserver_prompt", "Select the component you want to configure"},
    {"dialog_installtype_text",
     "Choose an installation type:\n\n"
     "   1. Express installation\n"
     "       Allows you to quickly install the servers using the most\n"
     "       common options and pre-defined defaults. Useful for quick\n"
     "       evaluation of the products.\n\n"
     "   2. Typical installation\n"
     "       Allows you to specify common defaults and options.\n\n"
     "   3. Custom installation\n"
     "       Allows you to specify more advanced options. This is \n"
     "       recommended for experienced server administrators only.\n\n"
     "To accept the default shown in brackets, press the Enter key."},
    {"dialog_installtype_prompt", "Choose an installation type"},
    {"kesmar_dialog_installtype_text",
     "Choose a configuration type:\n\n"
     "   1. Express Configuration\n"
     "       Allows you to quickly configure the servers using the most\n"
     "       common options and pre-defined defaults. Useful for quick\n"
     "       evaluation of the products.\n\n"
     "   2. Typical Configuration\n"
     "       Allows you to specify common defaults and options.\n\n"
     "   3. Custom Configuration\n"
     "       Allows you to specify more advanced options. This is \n"
     "       recommended for experienced server administrators only.\n\n"
     "To accept the default shown in brackets, press the Enter key."},
    {"kesmar_dialog_installtype_prompt", "Choose a configuration type"},
    {"dialog_serverroot_text",
     "This program will extract the server files and install them\n"
     "into a directory you specify. That directory is called the \n"
     "server root in the product documentation and will contain \n"
     "the server programs, the Administration Server, and the server\n"
     "configuration files.\n\n"
     "To accept the default shown in brackets, press the Enter key."},
    {"dialog_serverroot_prompt", "Install location"},
    {"dialog_clientroot_text",
     "This program will extract the Marquil Console files and\n"
     "install them in a directory you specify.  Marquil Console\n"
     "includes the Java Runtime Environment and the Marquil\n"
     "Console applications.\n\n"
     "To accept the default shown in brackets, press the Enter key."},
    {"dialog_clientroot_prompt", "Install location"},
    {"dialog_hostname_text",
     "Enter the fully qualified domain name of the computer\n"
     "on which you're installing server software. Using the form\n"
     "<hostname>.<domainname>\n"
     "Example: eros.example.com.\n"
     "\nTo accept the default shown in brackets, press the Enter key."},
    {"kesmar_dialog_hostname_text",
     "Enter the fully qualified domain name of the computer\n"
     "on which you're configuring server software. Using the form\n"
     "<hostname>.<domainname>\n"
     "Example: eros.example.com.\n"
     "\nTo accept the default shown in brackets, press the Enter key."},
    {"dialog_hostname_prompt", "Computer name"},
    {"dialog_frwuser_text",
     "Choose a Unix user and group to represent the Marquil server\n"
     "in the user directory.  The Marquil server will run as this user.\n"
     "It is recommended that this user should have no privileges \n"
     "in the computer network system.  The Administration Server \n"
     "will give this group some permissions in the server root\n"
     "to perform server-specific operations.\n\n"
     "If you have not yet created a user and group for the Marquil\n"
     "server,create this user and group using your native UNIX\n"
     "system utilities.\n\n\n"
     "To accept the default shown in brackets, press the Return key."},
    {"dialog_frwuser_prompt", "System User"},
    {"dialog_removeinstallinfo_text",
     "The installation cache \"install.inf\" generated by the setup\n"
     "program which is located in the directory server root/setup. This\n"
     "file can be used as a silent installation script for installing\n"
     "similar servers on other computers. However, it may contain\n"
     "sensitive information such as user IDs and passwords you have\n"
     "entered.\n"},
    {"dialog_removeinstallinfo_prompt",
     "Would you like to remove it the installation cache file?"},
    {"dialog_ldapinfo_text",
     "Marquil Server Products require an LDAP-based Directory\n"
     "Server for the administration of server configuration. This\n"
     "server contains the Configuration Directory.\n\n"
     "Enter the non-secured LDAP URL of the server that contains the\n"
     "Configuration Directory using the form:\n\n"
     "     ldap://<hostname>:<port>"},
    {"dialog_ldapinfo_prompt", "URL of Directory Server"},
    {"dialog_installdn_text",
     "Please specify the name of the Administration Domain in \n"
     "the Configuration Directory where your server configuration \n"
     "information is to be stored\n\n"
     "You must have already been granted write access to this \n"
     "Administration Domain in order to install the software.\n\n"
     "To accept the default shown in brackets, press the Enter key."},
    {"dialog_installdn_prompt", "Administration Domain name"},
    {"dialog_ldapuser_text",
     "Enter the User ID or Distinguished Name of the administrator who is\n"
     "authorized to access the Configuration Directory at"},
    {"dialog_ldapuser_prompt", "Configuration Admin ID or DN:"},
    {"dialog_userdirectoryinfo_text",
     "At least one of the components to be installed requires write \n"
     "access to the User Directory Server.\n\n"
     "Enter the non-secured LDAP URL of the User Directory in the format\n"
     "below:\n\n"
     "     ldap://<hostname>:<port>/<base distinguished name>"},
    {"dialog_userdirectoryinfo_prompt", "URL of User Directory"},
    {"dialog_userdirectoryadmin_text",
     "Enter the User ID or Distinguished Name of the administrator who\n"
     "has write access the User Directory at"},
    {"dialog_userdirectoryadmin_prompt", "User Directory Admin ID or DN:"},
    {"message_verifyldapinfo1",
     "Enter an unsecured LDAP URL in the form\n"
     "          ldap://<host>:<unsecured ldap port>//<base DN>"},
    {"message_askinstalldnnext1",
     "ERROR: Enter just the name of the entry, but not\n"
     "       a Distinguished Name.\n"
     "       Acceptable:  example.com\n"
     "       Not Acceptable:  ou=example.com\n"},
    {"message_verifyldapuser1", "Invalid input.\n"},
    {"message_verifyldapuser2", "Invalid URL \"%s\".\n"},
    {"message_verifyldapuser3", "Insufficient authorization.\n"},
    {"message_verifyldapuser4",
     "Cannot connect to the specified directory server.\n"
     "       The server may be down. Check the server \n"
     "       to be sure it's running before proceeding \n"
     "       with installation.\n"},
    {"message_verifyldapuser5", "Invalid user and/or password.\n"},
    {"message_verifyldapuser6",
     "Authentication failed. Either you have entered\n"
     "       an invalid user ID or password, or the directory server\n"
     "       is having some problem. Please check and re-enter.\n"},
    {"message_verifyinstallprivilege1",
     "The Configuration Directory may not to be set up correctly for \n"
     "installing Marquil Server products. Please verify that the \n"
     "o=QuenthalRoot base suffix is configured and that you have\n"
     "write access to that directory subtree.\n"},
    {"message_verifyinstallprivilege2",
     "The Configuration Directory may not be set up correctly for \n"
     "installing Marquil Server products. Please contact your \n"
     "directory administrator to verify that the you have write \n"
     "access to %s,%s\n"},
    {"message_verifyinstallprivilege3",
     "The Configuration Directory may not be set up correctly for \n"
     "the installing Marquil Server products. Please contact\n"
     "your directory administrator to verify that the you have write\n"
     "access to %s\n"},
    {"message_verifyinstallprivilege4",
     "The specified Configuration Administrator ID\n"
     "             \"%s\"\n"
     "       does not have sufficient write access to the Configuration\n"
     "       directory.  Select a user ID with write access to\n"
     "       the Configuration Directory subtree.\n"},
    {"message_checkserverroot1",
     "The directory %s already exists and might contain\n"
     "       pre-4.0 Marquil servers. Installing into an existing\n"
     "       pre-4.0 server root is not supported. Choose another\n"
     "       server root.\n"},
    {"message_checkserverroot2",
     "The server root %s already exists and contains a\n"
     "        version of Marquil Server Products that is incompatible\n"
     "        with this version. Choose another server root.\n"},
    {"message_checkcomponentdependency1",
     "A previous version of %s needs to be\ninstalled before it can be updated.\n"},
    {"message_checkcomponentdependency2",
     "%s depends on %s to be \n       installed. Select %s.\n"},
    {"message_checkcomponentdependency3",
     "A previous version of %s needs to be\ninstalled before it can be patched.\n"},
    {"message_checkcomponentdependency4", "A newer version of %s is already installed.\n"},
    {"message_checkcomponentdependency5", "Target product has different version.\n"},
    {"message_checkcomponentdependency6", "Target product has different security.\n"},
    {"message_verifyfrwuser1",
     "The user ID %s does not currently exist.\n"
     "       Choose another user, or create this user and start again.\n"},
    {"message_verifyfrwuser2",
     "The system will not allow you to run the\n"
     "       Marquil servers as \"%s\". Choose another user.\n"},
    {"message_verifyfrwgroup1",
     "The user \"%s\" does not currently exist.\n"
     "       Choose another user, or create this user and start again.\n"},
    {"message_verifyfrwgroup2",
     "The group \"%s\" does not currently exist.\n"
     "       Choose another group, or create this group and start again.\n"},
    {"message_verifyfrwgroup3",
     "The system user \"%s\" is not in the \"%s\" group.\n"
     "       Choose another user, or create this user and start again.\n"},
    {"message_verifyfrwgroup4",
     "The system will not allow you to run any Marquil\n"
     "       server as the user or group \"%s/%s\". Choose another user or group.\n"},
    {"message_uninst_verifyselection1",
     "ERROR: %s is dependent on %s.\n"
     "       Please also select %s or remove\n"
     "       %s first."},
    {nullptr, nullptr},
};
// clang-format on

static_assert(sizeof string_table / sizeof string_table[0] == 70,
              "the built-in list has 69 rows and its end row");
