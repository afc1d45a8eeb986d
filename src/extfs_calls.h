// The file system calls of the shared folder. `pb` is the caller's parameter block; `hfs` marks the longer form.
#pragma once

#include <string>

#include "extfs_items.h"

namespace extfs {

// The volume and its working directories
void read_volume_dates(const struct stat &root_stat);
OSErr fs_volume_mount(uint32_t pb);
OSErr fs_unmount_vol(uint32_t vcb);
OSErr fs_get_vol_info(uint32_t pb, bool hfs);
OSErr fs_get_vol_parms(uint32_t pb);
OSErr fs_set_vol(uint32_t pb, bool hfs, uint32_t vcb);
OSErr fs_get_wd_info(uint32_t pb, uint32_t vcb);

// The catalog
OSErr fs_get_file_info(uint32_t pb, bool hfs, uint32_t dirID);
OSErr fs_get_cat_info(uint32_t pb);
OSErr fs_set_file_info(uint32_t pb, bool hfs, uint32_t dirID);
OSErr fs_set_cat_info(uint32_t pb);
OSErr fs_create(uint32_t pb, uint32_t dirID);
OSErr fs_dir_create(uint32_t pb);
OSErr fs_delete(uint32_t pb, uint32_t dirID);
OSErr fs_rename(uint32_t pb, uint32_t dirID);
OSErr fs_cat_move(uint32_t pb);
void forget_listing();

// Forks
OSErr fs_open(uint32_t pb, uint32_t dirID, uint32_t vcb, bool resource_fork);
OSErr fs_close(uint32_t pb);
OSErr fs_read(uint32_t pb);
OSErr fs_write(uint32_t pb);
OSErr fs_get_eof(uint32_t pb);
OSErr fs_set_eof(uint32_t pb);
OSErr fs_get_fpos(uint32_t pb);
OSErr fs_set_fpos(uint32_t pb);
OSErr fs_get_fcb_info(uint32_t pb, uint32_t vcb);
OSErr fs_flush_file(uint32_t pb);
OSErr fs_flush_vol();

// The item's file is gone: its open forks must not be stored into the next file of that name.
void orphan_forks(const FSItem *item);
// For when the Mac that opened them is gone.
void close_all_forks();

}  // namespace extfs
