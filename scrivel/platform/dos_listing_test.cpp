#include "scrivel/platform/dos_listing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace scrivel::platform {
namespace {

// Entries made and removed at random (numbers given again to new ones)
// against std::map: both lookups, the kinds and both orders agree.
TEST(DosListing, FollowsMapsThroughAdditionsAndRemovals) {
  std::mt19937 random(850);
  DosListing listing;
  std::map<std::string, std::string> byDos;   // DOS name -> host name
  std::map<std::string, std::string> byHost;  // host name -> DOS name
  std::map<std::string, EntryKind> kinds;     // host name -> kind
  for (int step = 0; step < 20000; ++step) {
    const int n = static_cast<int>(random() % 2000);
    const std::string host = "file number " + std::to_string(n) + ".text";
    const std::string dos = "F" + std::to_string(n) + "~1.TXT";
    if (byHost.count(host) != 0) {
      if (random() % 2 == 0) continue;
      listing.remove(listing.findHost(host));
      byDos.erase(byHost[host]);
      byHost.erase(host);
      continue;
    }
    const EntryKind kind = n % 3 == 0 ? EntryKind::kDirectory : EntryKind::kFile;
    listing.add(host, dos, kind, n % 5 != 0);
    byDos[dos] = host;
    byHost[host] = dos;
    kinds[host] = kind;
  }
  ASSERT_EQ(byDos.size(), listing.size());
  for (int n = 0; n < 2000; ++n) {
    const std::string host = "file number " + std::to_string(n) + ".text";
    const std::string dos = "F" + std::to_string(n) + "~1.TXT";
    const uint32_t entry = listing.findHost(host);
    ASSERT_EQ(byHost.count(host) != 0, entry != DosListing::kNone) << host;
    EXPECT_EQ(entry, listing.findDos(dos));
    if (entry == DosListing::kNone) continue;
    EXPECT_EQ(dos, listing.dosName(entry));
    EXPECT_EQ(host, listing.hostName(entry));
    EXPECT_EQ(kinds[host], listing.kind(entry));
    EXPECT_EQ(n % 5 != 0, listing.kindKnown(entry));
  }
  std::vector<std::string> dosOrder;
  for (const uint32_t entry : listing.inDosOrder("*.*"))
    dosOrder.emplace_back(listing.dosName(entry));
  std::vector<std::string> expectedDos;
  for (const auto& [dos, host] : byDos) expectedDos.push_back(dos);
  EXPECT_EQ(expectedDos, dosOrder);
  std::vector<std::string> hostOrder;
  for (const uint32_t entry : listing.inHostOrder())
    hostOrder.emplace_back(listing.hostName(entry));
  std::vector<std::string> expectedHosts;
  for (const auto& [host, dos] : byHost) expectedHosts.push_back(host);
  EXPECT_EQ(expectedHosts, hostOrder);
}

TEST(DosListing, OrderFollowsBytesAboveTheAsciiRange) {
  // Code page 850 letters sort after ASCII, as unsigned bytes do.
  DosListing listing;
  listing.add("b.txt", "B.TXT", EntryKind::kFile, true);
  listing.add("\xc3\xa9.txt", "\x90.TXT", EntryKind::kFile, true);
  listing.add("a.txt", "A.TXT", EntryKind::kFile, true);
  listing.add("a.doc", "A.DOC", EntryKind::kFile, true);
  std::vector<std::string> names;
  for (const uint32_t entry : listing.inDosOrder("*.TXT"))
    names.emplace_back(listing.dosName(entry));
  EXPECT_EQ((std::vector<std::string>{"A.TXT", "B.TXT", "\x90.TXT"}), names);
}

}  // namespace
}  // namespace scrivel::platform
