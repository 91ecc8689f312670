#ifndef MMIRUNNER_INFO_MAC_ADDRESS_H
#define MMIRUNNER_INFO_MAC_ADDRESS_H

// The Bluetooth and Wi-Fi MAC addresses the phone information view shows: taken from the
// factory or runtime file, or made up and stored when the phone has none.

#define BT_MAC_FACTORY_FILE "/productinfo/btmac.txt"
#define BT_MAC_RUNTIME_FILE "/data/misc/bluedroid/btmac.txt"
#define BT_MAC_RUNTIME_DIR "/data/misc/bluedroid/"
#define WIFI_MAC_FACTORY_FILE "/productinfo/wifimac.txt"
#define WIFI_MAC_RUNTIME_FILE "/data/misc/wifi/wifimac.txt"
#define WIFI_MAC_RUNTIME_DIR "/data/misc/wifi/"

#define MAC_SIZE 6
#define MAC_TEXT_SIZE 18  // "xx:xx:xx:xx:xx:xx"

// Bluetooth: runtime file, else factory file (copied over the runtime file), else random.
void generate_bt_mac(unsigned char mac[MAC_SIZE]);
// Wi-Fi: factory file (copied over the runtime file), else runtime file, else random.
void generate_wifi_mac(unsigned char mac[MAC_SIZE]);

// Parses six colon-separated hexadecimal bytes; on any fault the address is all zero. Returns 0
// when the file held an address, else -1.
int read_mac_from_file(const char* path, unsigned char mac[MAC_SIZE]);
// Writes the address as text (no newline) and makes the file readable to all.
void write_mac_to_file(const char* path, const unsigned char mac[MAC_SIZE]);
// Copies the first line of source over destination.
void force_replace_file(const char* destination, const char* source);
// Random address beginning 02:4d:4d (locally administered).
void create_random_mac(unsigned char mac[MAC_SIZE]);
// The time of day in microseconds, cut to 32 bits.
unsigned long get_seed(void);

// "%02x:%02x:%02x:%02x:%02x:%02x" into text (MAC_TEXT_SIZE bytes).
void mac_to_text(const unsigned char mac[MAC_SIZE], char* text);
// 1 when the path exists on the device.
int file_exists(const char* path);

#endif
