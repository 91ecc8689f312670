#ifndef ANDROID_HOST_TEMP_DEVICE_ROOT_H
#define ANDROID_HOST_TEMP_DEVICE_ROOT_H

// Host-only test helper: a fresh simulated phone root in a temporary folder, named by
// MMI_DEVICE_ROOT for its lifetime and removed with everything in it afterwards.

#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace android_host {

class TempDeviceRoot {
public:
    TempDeviceRoot() {
        char tmpl[] = "/tmp/devrootXXXXXX";
        if (!mkdtemp(tmpl))
            throw std::runtime_error("mkdtemp failed");
        m_root = tmpl;
        setenv("MMI_DEVICE_ROOT", m_root.c_str(), 1);
    }
    ~TempDeviceRoot() {
        unsetenv("MMI_DEVICE_ROOT");
        nftw(m_root.c_str(), &TempDeviceRoot::RemoveOne, 16, FTW_DEPTH | FTW_PHYS);
    }
    TempDeviceRoot(const TempDeviceRoot&) = delete;
    TempDeviceRoot& operator=(const TempDeviceRoot&) = delete;

    const std::string& Root() const { return m_root; }
    // The host path of a device path ("/productinfo/PCBA.conf").
    std::string Path(const std::string& device) const { return m_root + device; }

    // Creates the folder and its parents.
    void MakeDirs(const std::string& device) const {
        for (size_t pos = device.find('/', 1);; pos = device.find('/', pos + 1)) {
            mkdir((m_root + device.substr(0, pos)).c_str(), 0777);
            if (pos == std::string::npos)
                break;
        }
    }
    // Writes the bytes as the whole file, creating its folder.
    void Write(const std::string& device, const std::string& bytes) const {
        MakeDirs(device.substr(0, device.rfind('/')));
        FILE* f = fopen(Path(device).c_str(), "wb");
        if (!f || fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
            throw std::runtime_error("cannot write " + device);
        fclose(f);
    }
    // The whole file, or "<missing>" when it cannot be read.
    std::string Read(const std::string& device) const {
        FILE* f = fopen(Path(device).c_str(), "rb");
        if (!f)
            return "<missing>";
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        fclose(f);
        return out;
    }

private:
    static int RemoveOne(const char* path, const struct stat*, int, struct FTW*) {
        remove(path);
        return 0;
    }
    std::string m_root;
};

}  // namespace android_host

#endif
