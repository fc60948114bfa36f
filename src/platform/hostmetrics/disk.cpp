/*
 * Block counts from statvfs are scaled to bytes by the fragment size, or by the block size where
 * that is 0.
 */
#include <sys/statvfs.h>

#include "platform/hostmetrics/hostmetrics.h"

namespace platform::hostmetrics {

Disk DiskFromStatvfs(const struct statvfs& fs) {
  Disk d;
  const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  d.total = static_cast<uint64_t>(fs.f_blocks) * unit;
  d.free = static_cast<uint64_t>(fs.f_bavail) * unit;
  d.used = fs.f_blocks >= fs.f_bfree ? static_cast<uint64_t>(fs.f_blocks - fs.f_bfree) * unit : 0;
  // Blocks kept for root count neither as used nor as available.
  const uint64_t seen = d.used + d.free;
  // With 100 blocks, 30 free and 25 of those available, this is 70 / 95, about 73.7 percent.
  d.used_percent = seen ? static_cast<double>(d.used) / static_cast<double>(seen) * 100 : 0;
  return d;
}

Disk ReadDisk(const std::string& path) {
  struct statvfs fs {};
  if (statvfs(path.c_str(), &fs) != 0) return {};
  return DiskFromStatvfs(fs);
}

}  // namespace platform::hostmetrics
