/*
 * Pairs string ids with the texts that are particular to BeOS, and offers the table as
 * platform_strings.
 */
#include "user_strings.h"

// take_from_host formats STR_VOLUME_MOUNTED with the mount point, so its text must keep one '%s'.
constexpr UserString host_texts[] = {
    {STR_VOLUME_MOUNTED, "The volume '%s' is mounted under BeOS. Vantor will try to unmount it."},
    {STR_SHARED_FOLDER, "BeOS Root"},
    {STR_EXTFS_TITLE, "BeOS Directory Tree"},
    {STR_EXTFS_VOLUME, "BeOS"},
    {STR_ADDON_MISSING, "The Tolmar net server add-on cannot be found. Ethernet will not be available."},
    {STR_NET_RESTART_QUESTION,
     "To enable Ethernet networking for Vantor, your network configuration has to be modified and the network "
     "restarted. Do you want this to be done now (selecting \"Cancel\" will disable Ethernet under Vantor)?."},
    {STR_NET_NO_HARDWARE,
     "Tolmar net server add-on found\nbut there seems to be no network hardware.\nPlease check your network "
     "preferences."},
    {STR_NET_CLONE_FAILED, "Cloning of the network transfer area failed."},
};

// Only a view of the table, set at compile time, so static constructors can use it.
constinit const std::span<const UserString> platform_strings = host_texts;
