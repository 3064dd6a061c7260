// msvc_host.cpp: a host as Microsoft's 32-bit compiler sees the public
// headers. It uses the class and every Orlo_, OrloExt_ and HAL_ function, so the
// symbols its object imports are the names such a host needs from orlo.dll
// (msvc_imports_check.sh compares them with the DLL's exports); linked with
// lld-link against orlo.lib it runs under Wine (msvc_host_main.cpp) against
// the simulated cameras. No runtime library: it calls nothing but the module.
#include "orlo_ext.h"
#include "orlo_hal.h"

// The constructor under its Microsoft name, called as that compiler's
// new-expressions call it: the object comes back in EAX.
extern "C" Orlo::OrloSemaphore *__thiscall OrloHostConstruct(Orlo::OrloSemaphore *self) __asm__(
    "??0OrloSemaphore@Orlo@@QAE@XZ");

inline void *operator new(unsigned int, void *where) noexcept { return where; }

namespace {

int g_failures = 0;
void Expect(bool condition) { g_failures += condition ? 0 : 1; }

// Room for the largest image of the tests' 64 x 64 region (6 bytes a pixel).
unsigned char g_pixels[2][64 * 64 * 6];
unsigned char g_semaphoreRoom[sizeof(Orlo::OrloSemaphore)];
Orlo_Settings g_settings;
Orlo_Settings g_queued;
Orlo_Frame g_frame;
Orlo_Frame g_rgb;
Orlo_CameraListEntry g_cameras[4];
HAL_Condition g_jobDone;
Orlo_Result g_jobResult;
uint32_t g_jobFlags;

void ORLO_CALL JobDone(void *userPtr, uint32_t userData, Orlo_Result result, uint32_t flags) {
  Expect(userPtr == &g_jobDone && userData == 7);
  g_jobResult = result;
  g_jobFlags = flags;
  HAL_ConditionSignal(g_jobDone);
}

HAL_Result(ORLO_CALL *volatile g_terminate)(HAL_ThreadInfo *) = HAL_ThreadTerminate;

void ORLO_CALL SignalFromThread(void *argument) { HAL_ConditionSignal(static_cast<HAL_Condition>(argument)); }
void ORLO_CALL WaitForever(void *argument) { HAL_ConditionWait(static_cast<HAL_Condition>(argument)); }

void UseClass() {
  Orlo::OrloSemaphore *made = OrloHostConstruct(reinterpret_cast<Orlo::OrloSemaphore *>(g_semaphoreRoom));
  Expect(made == reinterpret_cast<Orlo::OrloSemaphore *>(g_semaphoreRoom) && made->semaphore != nullptr);
  made->Wait();
  made->Signal();
  made->~OrloSemaphore();
  Expect(made->semaphore == nullptr);

  Orlo::OrloSemaphore *placed = new (g_semaphoreRoom) Orlo::OrloSemaphore();
  {
    Orlo::OrloSemaphore other;
    HAL_Semaphore own = other.semaphore;
    Expect(&(other = *placed) == &other && other.semaphore == placed->semaphore);
    other.Wait();  // the shared semaphore, count 1 to 0
    placed->Signal();
    other.semaphore = own;  // each destroys its own
  }
  placed->~OrloSemaphore();
  Orlo::OrloObject a, b;
  Expect(&(a = b) == &a);
}

void UseHal() {
  HAL_Semaphore semaphore = nullptr;
  Expect(HAL_SemaphoreCreate(&semaphore) == HAL_OK && HAL_SemaphoreWait(semaphore) == HAL_OK);
  Expect(HAL_SemaphoreSignal(semaphore) == HAL_OK && HAL_SemaphoreDestroy(&semaphore) == HAL_OK && !semaphore);

  HAL_Condition condition = nullptr;
  Expect(HAL_ConditionCreate(&condition) == HAL_OK);
  Expect(HAL_ConditionTimedWait(condition, 0, 999) == HAL_ERR_CONDITION);
  Expect(HAL_ConditionSignal(condition) == HAL_OK && HAL_ConditionReset(condition) == HAL_OK);
  Expect(HAL_ConditionTimedWait(condition, 0, 1000) == HAL_ERR_CONDITION);

  HAL_ThreadInfo *info = nullptr;
  Expect(HAL_ThreadCreate(SignalFromThread, condition, &info) == HAL_OK && info != nullptr);
  Expect(HAL_ConditionWait(condition) == HAL_OK && HAL_ThreadCleanup(info, HAL_INFINITE) == HAL_OK);
  Expect(HAL_ThreadCreate(WaitForever, condition, &info) == HAL_OK);
  Expect(HAL_ThreadCleanup(info, 0) == HAL_ERR_CLEANUP_TIMEOUT);
  Expect(HAL_ConditionSignal(condition) == HAL_OK && HAL_ThreadCleanup(info, HAL_INFINITE) == HAL_OK);
  // Ending a thread by force is left to the conformance tests (under Wine it
  // can take the process down with it); the host still links the call.
  Expect(g_terminate != nullptr);
  Expect(HAL_ConditionDestroy(&condition) == HAL_OK && !condition);
}

void UseFixedAnswers() {
  Expect(Orlo_SetFrameBuffers(0, 0, 0) == Orlo_ErrNotSupported);
  Expect(Orlo_RegisterUnpluggedCallback(0, 0, 0) == Orlo_ErrNotSupported);
  Expect(Orlo_Version(0, 0) == Orlo_ErrNotSupported && Orlo_TranslateSettings(0, 0) == Orlo_ErrNotSupported);
  Expect(Orlo_GrabFrameNow(0, 0) == Orlo_ErrNotSupported && Orlo_GrabRawNow(0, 0) == Orlo_ErrNotSupported);
  Expect(Orlo_ProcessRaw(0, 0) == Orlo_ErrNotSupported && Orlo_LoadDriver() == Orlo_Success);
  uint16_t major = 0, minor = 0, build = 0;
  Expect(Orlo_LibVersion(&major, &minor, &build) == Orlo_Success && major == 1 && minor == 90 && build == 4);
}

void UseParameters(Orlo_Handle camera) {
  uint32_t value = 0, values[16];
  int32_t signedValue = 0, count = 16;
  uint64_t wide = 0;
  Orlo_Settings *s = &g_settings;
  Expect(Orlo_ReadDefaultSettings(camera, s) == Orlo_Success && Orlo_ReadSettingsFromCam(camera, s) == Orlo_Success);
  Expect(Orlo_GetParam(s, ParamRoiWidth, &value) == Orlo_Success && value == 2592);
  Expect(Orlo_GetParamS32(s, ParamS32Property40, &signedValue) == Orlo_Success);
  Expect(Orlo_GetParam64(s, Param64Exposure, &wide) == Orlo_Success);
  Expect(Orlo_SetParamS32(s, ParamS32Property40, 1000000) == Orlo_Success);
  Expect(Orlo_SetParam64(s, Param64Exposure, 2000000) == Orlo_Success);
  Expect(Orlo_GetParamMin(s, ParamBinning, &value) == Orlo_Success && value == 1);
  Expect(Orlo_GetParamMax(s, ParamBinning, &value) == Orlo_Success && value == 4);
  Expect(Orlo_GetParamS32Min(s, ParamS32Property40, &signedValue) == Orlo_Success);
  Expect(Orlo_GetParamS32Max(s, ParamS32Property40, &signedValue) == Orlo_Success);
  Expect(Orlo_GetParam64Min(s, Param64Exposure, &wide) == Orlo_Success);
  Expect(Orlo_GetParam64Max(s, Param64Exposure, &wide) == Orlo_Success);
  Expect(Orlo_GetParamSparseTable(s, ParamBinning, values, &count) == Orlo_Success && count == 3 && values[2] == 4);
  Expect(Orlo_GetParamSparseTableS32(s, 0, values, &count) == Orlo_ErrNotSupported);
  Expect(Orlo_GetParamSparseTable64(s, 0, values, &count) == Orlo_ErrNotSupported);
  Expect(Orlo_IsSparseTable(s, ParamBinning) == 0 && Orlo_IsSparseTableS32(s, 0) == 1 &&
         Orlo_IsSparseTable64(s, 0) == 1);
  Expect(Orlo_IsRangeTable(s, ParamExposure) == 0 && Orlo_IsRangeTableS32(s, 0) == 0 && Orlo_IsRangeTable64(s, 0) == 0);
  Expect(Orlo_IsParamSupported(camera, ParamExposure) == 0 && Orlo_IsParamS32Supported(camera, 0) == 0);
  Expect(Orlo_IsParam64Supported(camera, 0) == 0);
  Expect(Orlo_SetParam(s, ParamRoiWidth, 64) == Orlo_Success && Orlo_SetParam(s, ParamRoiHeight, 64) == Orlo_Success);
  Expect(Orlo_SetParam(s, ParamExposure, 1000) == Orlo_Success);
  Expect(Orlo_PreflightSettings(camera, s) == Orlo_Success && Orlo_SendSettingsToCam(camera, s) == Orlo_Success);
}

// A grab on an idle camera starts the stream for its frame and stops it again.
void UseGrab(Orlo_Handle camera) {
  g_frame.buffer = g_pixels[0];
  g_frame.bufferSize = sizeof g_pixels[0];
  Expect(Orlo_GrabFrame(camera, &g_frame) == Orlo_Success && g_frame.width == 64 && g_frame.height == 64);
  Expect(g_frame.format == Orlo_FormatBayer8 && g_frame.camera == camera && g_frame.captureMark == 3);
}

// The image helpers want an idle camera: a measurement starts and stops the
// stream itself. Built in where orlo.def exports them.
void UseImaging(Orlo_Handle camera) {
#if ORLO_HOST_IMAGE_CALLS
  g_rgb.buffer = g_pixels[1];
  g_rgb.bufferSize = sizeof g_pixels[1];
  g_rgb.format = Orlo_FormatRgb24;
  g_rgb.width = g_frame.width;
  g_rgb.height = g_frame.height;
  Expect(Orlo_BayerToRgb(0, &g_frame, &g_rgb) == Orlo_Success && g_rgb.bits == 8);
  Expect(Orlo_ReadSettingsFromCam(camera, &g_settings) == Orlo_Success);
  Expect(Orlo_AutoExpose(&g_settings, 0, 0, 0, 0) == Orlo_Success);
  Expect(Orlo_WhiteBalance(&g_settings, 0, 0, 0, 0) == Orlo_Success);
#else
  (void)camera;
  (void)g_rgb;
#endif
}

void UseQueue(Orlo_Handle camera) {
  Expect(Orlo_SetStreaming(camera, 1) == Orlo_Success && HAL_ConditionCreate(&g_jobDone) == HAL_OK);
  Expect(Orlo_QueueFrame(camera, &g_frame, JobDone, 0, &g_jobDone, 7) == Orlo_Success);
  Expect(HAL_ConditionTimedWait(g_jobDone, 0, 10000000u) == HAL_OK && g_jobResult == Orlo_Success && g_jobFlags == 1);
  Expect(Orlo_ReadSettingsFromCam(camera, &g_queued) == Orlo_Success);
  Expect(Orlo_QueueSettings(camera, &g_queued, JobDone, 0, &g_jobDone, 7) == Orlo_Success);
  Expect(HAL_ConditionTimedWait(g_jobDone, 0, 10000000u) == HAL_OK && g_jobResult == Orlo_Success);
  Expect(Orlo_Trigger(camera) == Orlo_ErrInvalidState);  // free running
  Expect(Orlo_Abort(camera) == Orlo_Success);
  // The stream stops with the camera open; a second stop finds none.
  Expect(OrloExt_StopStreaming(camera) == Orlo_Success && OrloExt_StopStreaming(camera) == Orlo_ErrNotStreaming);
  HAL_ConditionDestroy(&g_jobDone);
}

}  // namespace

extern "C" int OrloHostRun(void) {
  UseClass();
  UseHal();
  UseFixedAnswers();
  uint32_t count = 4;
  Orlo_Handle camera = 0;
  static char serial[8];
  uint32_t value = 0;
  Expect(Orlo_ListCameras(g_cameras, &count) == Orlo_Success && count == 2 && g_cameras[0].serialNumber == 48501);
  Expect(Orlo_OpenCamera(g_cameras[0].cameraNumber, &camera) == Orlo_Success && camera != 0);
  Expect(Orlo_GetInfo(camera, InfoSerialNumber, &value) == Orlo_Success && value == 48501);
  Expect(Orlo_GetSerialString(camera, serial, 6) == Orlo_Success && serial[0] == '4' && serial[5] == '\n');
  UseParameters(camera);
  UseGrab(camera);
  UseImaging(camera);
  UseQueue(camera);
  Expect(Orlo_CloseCamera(camera) == Orlo_Success && Orlo_CloseCamera(camera) == Orlo_ErrInvalidHandle);
  Orlo_ReleaseDriver();
  return g_failures;
}
