#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// What an edit, an undo or a redo changed: which tables of a document, and for
// each the entry to show (the one the user saw change), so that whoever shows
// the document refreshes only what changed and chooses that entry again. The
// document names its tables, never the controls that show them.
class TChangeNotice {
 public:
  enum TTable : uint8_t {
    kMeshVertices,  // the mesh's vertex positions
    kSkelVertices,  // the skeleton's vertex table
    kBones,         // the bone table: ends and body part of each bone
    kLinks,         // the mesh vertices linked to the bones
    kBodyParts,     // the body part names
    kSelection,     // the selection flags, the chosen mesh vertices of a bone edit among them
    kTags,          // the tag table, and which tag is open
    kKeyFrames,     // the key frames of the open tag
    kTagBones,      // the bones the open tag lists
    kPose,          // the pose a frame shows
    kTableCount
  };
  static constexpr int kNoEntry = -1;

  // Table `table` changed; `entry` (its index there, kNoEntry for none) is the
  // one to show. A later entry for the same table replaces an earlier one.
  constexpr TChangeNotice& Add(TTable table, int entry = kNoEntry) {
    tables_ |= Bit(table);
    entries_[table] = entry;
    return *this;
  }
  constexpr bool Changed(TTable table) const { return (tables_ & Bit(table)) != 0; }
  // The entry of `table` to show; kNoEntry when none, or when the table did not change.
  constexpr int Entry(TTable table) const { return Changed(table) ? entries_[table] : kNoEntry; }
  // Nothing changed.
  constexpr bool Empty() const { return tables_ == 0; }

  friend constexpr bool operator==(const TChangeNotice& a, const TChangeNotice& b) {
    if (a.tables_ != b.tables_) return false;
    for (std::size_t t = 0; t < kTableCount; ++t)
      if (a.Changed(TTable(t)) && a.entries_[t] != b.entries_[t]) return false;
    return true;
  }

 private:
  static constexpr uint32_t Bit(TTable table) { return uint32_t{1} << table; }

  uint32_t tables_ = 0;
  std::array<int, kTableCount> entries_ = Filled();

  static constexpr std::array<int, kTableCount> Filled() {
    std::array<int, kTableCount> entries{};
    entries.fill(kNoEntry);
    return entries;
  }
};
