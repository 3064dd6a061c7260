// camera_table.cpp: the global camera table: lookup, building from the
// vendor's enumeration, carrying open cameras over a rebuild, and release.
#include "core/camera_table.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/vendor.h"

namespace orlo {

Lock g_tableLock;
CameraTable *detail::g_cameraTable = nullptr;

namespace {

// Serialises rebuilds and releases. Outermost of the table's locks: held
// across the vendor's enumeration and the retirement of dropped cameras,
// which may wait for their workers; a lookup never takes it.
Lock g_rebuildLock;

using detail::g_cameraTable;

int FindInTable(Orlo_Handle h) ORLO_REQUIRES(g_tableLock) {
  const CameraTable *table = g_cameraTable;
  if (h == 0 || table == nullptr || table->entries == nullptr || table->count <= 0) return -1;
  // A rebuild never empties a published table's slots: an entry that moves
  // is in both tables until the old one is freed, after the swap.
  for (int i = 0; i < table->count; ++i) {
    if (table->entries[i]->handle == h) return i;
  }
  return -1;
}

CameraEntry *EntryInTable(int index) ORLO_REQUIRES(g_tableLock) {
  const CameraTable *table = g_cameraTable;
  if (table == nullptr || table->entries == nullptr || index < 0 || index >= table->count) return nullptr;
  return table->entries[index];
}

CameraEntry *Retained(CameraEntry *entry) {
  if (entry != nullptr) RetainEntry(*entry);
  return entry;
}

}  // namespace

int FindCamera(Orlo_Handle h) {
  LockHold lock(g_tableLock);
  return FindInTable(h);
}

CameraEntry *EntryAt(int index) {
  LockHold lock(g_tableLock);
  return EntryInTable(index);
}

CameraEntry *FindEntry(Orlo_Handle h) {
  LockHold lock(g_tableLock);
  return EntryInTable(FindInTable(h));
}

CameraEntry *RetainFound(Orlo_Handle h) {
  LockHold lock(g_tableLock);
  return Retained(EntryInTable(FindInTable(h)));
}

HeldEntry::HeldEntry(Orlo_Handle h) : entry_(RetainFound(h)) {}

HeldEntry HeldEntry::AtIndex(int index) {
  LockHold lock(g_tableLock);
  return HeldEntry(Retained(EntryInTable(index)), Adopt{});
}

CameraTable *CurrentCameraTable() {
  LockHold lock(g_tableLock);
  return g_cameraTable;
}

CameraTable *ExchangeCameraTable(CameraTable *table) {
  LockHold lock(g_tableLock);
  CameraTable *old = g_cameraTable;
  g_cameraTable = table;
  return old;
}

namespace {

constexpr size_t kStreamWord = offsetof(SettingsRecord, streamingCopy);
constexpr size_t kAfterStreamWord = kStreamWord + sizeof(uint32_t);

// Copies every byte of a record but its stream state word.
void CopyAroundStreamWord(SettingsRecord &to, const SettingsRecord &from) {
  auto *dst = reinterpret_cast<unsigned char *>(&to);
  const auto *src = reinterpret_cast<const unsigned char *>(&from);
  std::memcpy(dst, src, kStreamWord);
  std::memcpy(dst + kAfterStreamWord, src + kAfterStreamWord, sizeof(SettingsRecord) - kAfterStreamWord);
}

}  // namespace

SettingsRecord ReadCurrent(const CameraEntry &entry) {
  SettingsRecord copy{};
  {
    LockHold lock(entry.recordLock);
    CopyAroundStreamWord(copy, entry.current);
  }
  copy.streamingCopy =
      std::atomic_ref<uint32_t>(const_cast<uint32_t &>(entry.current.streamingCopy)).load(std::memory_order_acquire);
  return copy;
}

void StoreCurrent(CameraEntry &entry, const SettingsRecord &record) {
  if (&record == &entry.current) return;
  LockHold lock(entry.recordLock);
  CopyAroundStreamWord(entry.current, record);
}

CameraEntry *NewCameraEntry(const EnumRecord &record, int index) {
  CameraEntry *entry = new (std::nothrow) CameraEntry;
  if (entry == nullptr) return nullptr;
  {
    LockHold lock(g_tableLock);  // numbered again when its table is published
    entry->cameraNumber = index + 1;
  }
  entry->cameraType = CameraTypeOfModel(record.word[5]);
  entry->queueMutex = os::MutexCreate();
  entry->triggerEvent = os::EventCreate();
  entry->enumWord0 = record.word[0];
  entry->serialNumber = record.word[4];
  entry->serialCopy = record.word[4];
  entry->queueSemaphore = new (std::nothrow) Orlo::OrloSemaphore;
  return entry;
}

void RetainEntry(CameraEntry &entry) { entry.refs.fetch_add(1, std::memory_order_relaxed); }

void ReleaseEntry(CameraEntry *entry) {
  if (entry == nullptr || entry->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  if (entry->queueMutex != nullptr) os::MutexDestroy(entry->queueMutex);
  if (entry->triggerEvent != nullptr) os::EventDestroy(entry->triggerEvent);
  delete entry->queueSemaphore;
  delete entry;
}

namespace {

// Releases the table's references but those of the entries that moved into
// next (null: none moved).
void FreeTable(CameraTable *table, const CameraTable *next);

// The same cameras in the same order: every serial number at its position.
bool SameCameras(const CameraTable *table, const EnumRecord *records, uint32_t count) {
  if (table == nullptr || table->count != static_cast<int32_t>(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (table->entries[i]->serialNumber != records[i].word[4]) return false;
  }
  return true;
}

bool Listed(const EnumRecord *records, uint32_t count, uint32_t serial) {
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i].word[4] == serial) return true;
  }
  return false;
}

// An open camera that is listed again may have been unplugged and plugged
// back since the last enumeration: listed under the same serial, but its
// vendor handle is dead. One read of its model tells; any other failure
// keeps the camera as it is.
bool HandleDied(VendorApi &vendor, const CameraEntry &entry) {
  uint32_t model = 0;
  if (vendor.readModel(entry.handle, &model) != 0) return false;
  return vendor.lastError() == VENDORCAM_ERROR_CAMERA_REMOVED;
}

// Marks the entries of the open cameras whose handle died; true when any did.
// Such an entry is not carried over: the rebuild treats it as a camera that
// went away (its worker stopped, its dead handle kept, so that every call
// with it fails), and the camera that came back gets a new, closed entry.
bool FindDeadHandles(VendorApi &vendor, const CameraTable &table, const EnumRecord *records, uint32_t count,
                     bool *dead) {
  bool any = false;
  for (int i = 0; i < table.count; ++i) {
    const CameraEntry &entry = *table.entries[i];
    dead[i] = entry.handle != 0 && Listed(records, count, entry.serialNumber) && HandleDied(vendor, entry);
    any = any || dead[i];
  }
  return any;
}

// Index of the k-th (0-based) record with this serial number, or -1.
int NthWithSerial(const EnumRecord *records, uint32_t count, uint32_t serial, int k) {
  for (uint32_t i = 0; i < count; ++i) {
    if (records[i].word[4] == serial && k-- == 0) return static_cast<int>(i);
  }
  return -1;
}

int RankOfSerial(const CameraTable &table, int index) {
  int rank = 0;
  for (int i = 0; i < index; ++i) rank += table.entries[i]->serialNumber == table.entries[index]->serialNumber;
  return rank;
}

bool Holds(const CameraTable *table, const CameraEntry *entry) {
  if (table == nullptr) return false;
  for (int i = 0; i < table->count; ++i) {
    if (table->entries[i] == entry) return true;
  }
  return false;
}

void FreeTable(CameraTable *table, const CameraTable *next) {
  for (int i = 0; i < table->count; ++i) {
    if (!Holds(next, table->entries[i])) ReleaseEntry(table->entries[i]);
  }
  delete[] table->entries;
  delete table;
}

// The new table. Each entry of the old table whose camera is still attached
// goes into it at its new position, as it is (the old table, still the global
// one, keeps it too until it is freed); every other camera gets a new entry.
// Serial numbers are meant to be unique; should one appear twice, the k-th
// old entry with it pairs with the k-th new record, so no entry is ever
// placed twice. On a shortage the old table is as it was.
CameraTable *NewTable(const CameraTable &oldTable, const bool *dead, const EnumRecord *records, uint32_t count) {
  CameraTable *table = new (std::nothrow) CameraTable{};
  if (table == nullptr) return nullptr;
  table->entries = new (std::nothrow) CameraEntry *[count]();
  if (table->entries == nullptr) {
    delete table;
    return nullptr;
  }
  table->count = static_cast<int32_t>(count);
  for (int i = 0; i < oldTable.count; ++i) {
    if (dead != nullptr && dead[i]) continue;
    const int j = NthWithSerial(records, count, oldTable.entries[i]->serialNumber, RankOfSerial(oldTable, i));
    if (j >= 0) table->entries[j] = oldTable.entries[i];
  }
  for (uint32_t j = 0; j < count; ++j) {
    if (table->entries[j] != nullptr) continue;
    table->entries[j] = NewCameraEntry(records[j], static_cast<int>(j));
    if (table->entries[j] != nullptr) continue;
    for (uint32_t k = 0; k < j; ++k) {
      if (!Holds(&oldTable, table->entries[k])) ReleaseEntry(table->entries[k]);
    }
    delete[] table->entries;
    delete table;
    return nullptr;
  }
  return table;
}

// The new table becomes the global one, its entries numbered by position.
CameraTable *Publish(CameraTable *table) {
  LockHold lock(g_tableLock);
  for (int j = 0; table != nullptr && j < table->count; ++j) table->entries[j]->cameraNumber = j + 1;
  CameraTable *old = g_cameraTable;
  g_cameraTable = table;
  return old;
}

constexpr uint32_t kMaxByteSize = 0xFFFFFFFFu;

// The open cameras a rebuild drops (the entries of table that next does not
// hold), while table is still the global one, so that their lookups by
// handle work: their workers are stopped, as a close stops them, since nobody
// could find them again and a frame waiting for its trigger would wait for
// ever. A camera the enumeration no longer lists went away and keeps its
// vendor handle (every call with it fails); one dropped by a count of 0 may
// still be attached and is closed as Orlo_CloseCamera closes it, so that it
// opens again later.
void RetireDropped(const CameraTable &table, const CameraTable *next, RetireCamera retire, bool closeHandles) {
  for (int i = 0; i < table.count; ++i) {
    CameraEntry *entry = table.entries[i];
    if (Holds(next, entry) || entry->handle == 0) continue;
    retire(*entry, entry->handle, closeHandles);
  }
}

void ReleaseTableOfRebuild() ORLO_REQUIRES(g_rebuildLock) {
  CameraTable *table = Publish(nullptr);
  if (table != nullptr) FreeTable(table, nullptr);
}

Orlo_Result RebuildLocked(RetireCamera retire) ORLO_REQUIRES(g_rebuildLock) {
  VendorApi &vendor = Vendor();
  // Only rebuilds and releases change which table is the global one, and
  // they hold g_rebuildLock: old stays the global table until Publish.
  CameraTable *old = CurrentCameraTable();
  const uint32_t count = vendor.countCameras();
  if (count == 0) {
    vendor.lastError();
    // A count of 0 cannot tell cameras that went away from a count that
    // failed: the open cameras it drops are closed.
    if (old != nullptr) RetireDropped(*old, nullptr, retire, true);
    ReleaseTableOfRebuild();
    // Without its library the module cannot tell an empty bus from a missing
    // library: the host must be able to.
    return vendor.libraryLoaded ? Orlo_Success : Orlo_ErrEnumerationFailed;
  }
  // The record array's byte size must fit 32 bits, and the table counts in i32.
  if (count > kMaxByteSize / sizeof(EnumRecord) || count > INT32_MAX) return Orlo_ErrOutOfMemory;
  EnumRecord *records = new (std::nothrow) EnumRecord[count];
  if (records == nullptr) return Orlo_ErrOutOfMemory;
  if (vendor.enumerate(records, count) != count) {
    delete[] records;
    vendor.lastError();
    return Orlo_ErrEnumerationFailed;
  }
  bool *dead = old != nullptr && old->count > 0 ? new (std::nothrow) bool[old->count]() : nullptr;
  const bool anyDead = dead != nullptr && FindDeadHandles(vendor, *old, records, count, dead);
  if (!anyDead && SameCameras(old, records, count)) {
    delete[] dead;
    delete[] records;
    return Orlo_Success;
  }
  const CameraTable none{};
  CameraTable *table = NewTable(old != nullptr ? *old : none, dead, records, count);
  delete[] dead;
  delete[] records;
  if (table == nullptr) return Orlo_ErrOutOfMemory;
  if (old != nullptr) RetireDropped(*old, table, retire, false);
  Publish(table);
  if (old != nullptr) FreeTable(old, table);
  return Orlo_Success;
}

}  // namespace

Orlo_Result BuildCameraTable(RetireCamera retire) {
  LockHold lock(g_rebuildLock);
  return RebuildLocked(retire);
}

void ReleaseCameraTable() {
  LockHold lock(g_rebuildLock);
  ReleaseTableOfRebuild();
}

}  // namespace orlo
