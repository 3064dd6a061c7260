// camera_table.cpp: the global camera table: lookup, building from the
// vendor's enumeration, carrying open cameras over a rebuild, and release.
#include "core/camera_table.h"

#include <cstdint>
#include <new>

#include "core/vendor.h"

namespace orlo {

CameraTable *g_cameraTable = nullptr;

int FindCamera(Orlo_Handle h) {
  const CameraTable *table = g_cameraTable;
  if (h == 0 || table == nullptr || table->entries == nullptr || table->count <= 0) return -1;
  for (int i = 0; i < table->count; ++i) {
    if (table->entries[i].handle == h) return i;
  }
  return -1;
}

CameraEntry *EntryAt(int index) {
  CameraTable *table = g_cameraTable;
  if (table == nullptr || table->entries == nullptr || index < 0 || index >= table->count) return nullptr;
  return &table->entries[index];
}

CameraEntry *FindEntry(Orlo_Handle h) { return EntryAt(FindCamera(h)); }

namespace {

void DestroyObjects(CameraEntry &entry) {
  if (entry.queueMutex != nullptr) os::MutexDestroy(entry.queueMutex);
  if (entry.triggerEvent != nullptr) os::EventDestroy(entry.triggerEvent);
  delete entry.queueSemaphore;
  entry.queueMutex = nullptr;
  entry.triggerEvent = nullptr;
  entry.queueSemaphore = nullptr;
}

// Frees a table that is not (or no longer) the global one. Objects that were
// carried over into another table were taken out of their old entry already.
void FreeTable(CameraTable *table) {
  for (int i = 0; i < table->count; ++i) DestroyObjects(table->entries[i]);
  delete[] table->entries;
  delete table;
}

// A failed creation of an object leaves its field null and is not reported.
void InitEntry(CameraEntry &entry, const EnumRecord &record, int index) {
  entry.bitDepth = 8;
  entry.cameraNumber = index + 1;
  entry.cameraType = CameraTypeOfModel(record.word[5]);
  entry.queueMutex = os::MutexCreate();
  entry.triggerEvent = os::EventCreate();
  entry.enumWord0 = record.word[0];
  entry.serialNumber = record.word[4];
  entry.serialCopy = record.word[4];
  entry.queueSemaphore = new (std::nothrow) Orlo::OrloSemaphore;
}

CameraTable *NewTable(const EnumRecord *records, uint32_t count) {
  CameraTable *table = new (std::nothrow) CameraTable{};
  if (table == nullptr) return nullptr;
  table->entries = new (std::nothrow) CameraEntry[count]();
  if (table->entries == nullptr) {
    delete table;
    return nullptr;
  }
  table->count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) InitEntry(table->entries[i], records[i], static_cast<int>(i));
  return table;
}

// The same cameras in the same order: every serial number at its position.
bool SameCameras(const CameraTable *table, const EnumRecord *records, uint32_t count) {
  if (table == nullptr || table->count != static_cast<int32_t>(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (table->entries[i].serialNumber != records[i].word[4]) return false;
  }
  return true;
}

// Index of the k-th (0-based) entry with this serial number, or -1.
int NthWithSerial(const CameraTable &table, uint32_t serial, int k) {
  for (int i = 0; i < table.count; ++i) {
    if (table.entries[i].serialNumber == serial && k-- == 0) return i;
  }
  return -1;
}

int RankOfSerial(const CameraTable &table, int index) {
  int rank = 0;
  for (int i = 0; i < index; ++i) rank += table.entries[i].serialNumber == table.entries[index].serialNumber;
  return rank;
}

// Each old entry moves into the new entry with its serial number. Serial
// numbers are meant to be unique; should one appear twice, the k-th old entry
// with it pairs with the k-th new one, so that no two entries ever share (and
// later both destroy) one mutex, event or semaphore.
void CarryOverAll(CameraTable &oldTable, CameraTable &newTable) {
  for (int i = 0; i < oldTable.count; ++i) {
    CameraEntry &oldEntry = oldTable.entries[i];
    int j = NthWithSerial(newTable, oldEntry.serialNumber, RankOfSerial(oldTable, i));
    if (j < 0) continue;
    CarryOverEntry(oldEntry, newTable.entries[j]);
    newTable.entries[j].cameraNumber = j + 1;
  }
}

constexpr uint32_t kMaxByteSize = 0xFFFFFFFFu;

}  // namespace

void CarryOverEntry(CameraEntry &oldEntry, CameraEntry &newEntry) {
  DestroyObjects(newEntry);
  newEntry.bitDepth = oldEntry.bitDepth;
  newEntry.cameraNumber = oldEntry.cameraNumber;
  newEntry.cameraType = oldEntry.cameraType;
  newEntry.modelValueA = oldEntry.modelValueA;
  newEntry.modelValueB = oldEntry.modelValueB;
  newEntry.modelValueC = oldEntry.modelValueC;
  newEntry.handle = oldEntry.handle;
  newEntry.isOpen = oldEntry.isOpen;
  newEntry.stopping.store(oldEntry.stopping.load());
  newEntry.queueSemaphore = oldEntry.queueSemaphore;
  newEntry.abortRequested.store(oldEntry.abortRequested.load());
  newEntry.queueHead = oldEntry.queueHead;
  newEntry.queueTail = oldEntry.queueTail;
  newEntry.pendingCount = oldEntry.pendingCount;
  newEntry.inFlight.store(oldEntry.inFlight.load());
  newEntry.queueMutex = oldEntry.queueMutex;
  newEntry.triggerEvent = oldEntry.triggerEvent;
  newEntry.serialCopy = oldEntry.serialCopy;
  newEntry.enumWord0 = oldEntry.enumWord0;
  newEntry.serialNumber = oldEntry.serialNumber;
  newEntry.workerThread = oldEntry.workerThread;
  newEntry.workerThreadId = oldEntry.workerThreadId;
  // The worker moves with its camera: an entry that read "no worker" while
  // one still runs would let a queueing call start a second worker on the
  // same queue, and let an abort or a close return before the running one is
  // stopped, while it still writes into the host's frames.
  newEntry.workerRunning.store(oldEntry.workerRunning.load());
  newEntry.workerCount = oldEntry.workerCount;
  newEntry.current = oldEntry.current;
  newEntry.defaults = oldEntry.defaults;
  newEntry.minimum = oldEntry.minimum;
  newEntry.maximum = oldEntry.maximum;
  // The objects now belong to the new entry; the old table's release must
  // leave them alone.
  oldEntry.queueSemaphore = nullptr;
  oldEntry.queueMutex = nullptr;
  oldEntry.triggerEvent = nullptr;
}

Orlo_Result BuildCameraTable() {
  VendorApi &vendor = Vendor();
  const uint32_t count = vendor.countCameras();
  if (count == 0) {
    vendor.lastError();
    ReleaseCameraTable();
    return Orlo_Success;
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
  if (SameCameras(g_cameraTable, records, count)) {
    delete[] records;
    return Orlo_Success;
  }
  CameraTable *table = NewTable(records, count);
  delete[] records;
  if (table == nullptr) return Orlo_ErrOutOfMemory;
  if (g_cameraTable != nullptr) {
    CarryOverAll(*g_cameraTable, *table);
    FreeTable(g_cameraTable);
  }
  g_cameraTable = table;
  return Orlo_Success;
}

void ReleaseCameraTable() {
  CameraTable *table = g_cameraTable;
  if (table == nullptr) return;
  g_cameraTable = nullptr;
  FreeTable(table);
}

}  // namespace orlo
