#ifndef MMISIM_NODES_H
#define MMISIM_NODES_H

// The simulator's side of the sysfs nodes, block devices and FM device (android_host/devsim.h):
// node values, read scripts, descriptions, and a healthy phone's set of them. Every function
// takes the root explicitly and returns 0 on success, -1 on failure.

#include <stddef.h>

// Sets the value of a node (ROOT/PATH), creating its folders. size -1: strlen(value).
int sim_node_set(const char* root, const char* path, const char* value, long size);
// Appends values to the node's read script: each read at offset 0 takes the next one. A value
// "!EIO" (or another errno name) makes that read fail.
int sim_node_script(const char* root, const char* path, const char* const* values, int count);
// Writes the node's description ("kind fm\nseek 1035\n...").
int sim_node_describe(const char* root, const char* path, const char* desc);
// Creates a folder under the root with its parents (a block device's "/sys/block/sda").
int sim_node_folder(const char* root, const char* path);
// The values written to a node, oldest first, escaped as in the journal, one per line into out
// (terminated); the number of writes, or -1.
int sim_node_writes(const char* root, const char* path, char* out, size_t size);

// A healthy phone: vibrator, backlights and LEDs; eMMC, SD card with its mount points, USB OTG
// with a cable in host mode and a stick; headset plugged and an FM station at 103.5 MHz with a
// strong signal; a USB charger charging the battery with 450 mA.
int sim_install_nodes(const char* root);

#endif
