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

// Host names that are their entries' DOS names (found through the DOS
// names) beside ones that are not, among them a host name that is another
// entry's DOS name (f7.txt holds F7.TXT, so F7.TXT gets an alias): added
// and removed at random over several blocks of records, against std::map.
TEST(DosListing, HostNamesThatAreDosNamesAreFoundLikeAnyOther) {
  std::mt19937 random(437);
  DosListing listing;
  std::map<std::string, std::string> byHost;  // host name -> DOS name
  auto entryOf = [](int n, int form, std::string& host, std::string& dos) {
    const std::string number = std::to_string(n);
    if (form == 0) {
      host = "f" + number + ".txt";
      dos = "F" + number + ".TXT";
    } else if (form == 1) {
      host = "F" + number + ".TXT";
      dos = "F" + number + "~1.TXT";
    } else {
      host = "G" + number + ".TXT";
      dos = host;
    }
  };
  for (int step = 0; step < 30000; ++step) {
    std::string host;
    std::string dos;
    entryOf(static_cast<int>(random() % 3000), static_cast<int>(random() % 3), host, dos);
    if (byHost.count(host) != 0) {
      listing.remove(listing.findHost(host));
      byHost.erase(host);
    } else {
      listing.add(host, dos, EntryKind::kFile, true);
      byHost[host] = dos;
    }
  }
  ASSERT_EQ(byHost.size(), listing.size());
  for (int n = 0; n < 3000; ++n) {
    for (int form = 0; form < 3; ++form) {
      std::string host;
      std::string dos;
      entryOf(n, form, host, dos);
      const uint32_t entry = listing.findHost(host);
      ASSERT_EQ(byHost.count(host) != 0, entry != DosListing::kNone) << host;
      EXPECT_EQ(entry, listing.findDos(dos)) << host;
      if (entry == DosListing::kNone) continue;
      EXPECT_EQ(host, listing.hostName(entry));
      EXPECT_EQ(dos, listing.dosName(entry));
    }
  }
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
