// orlo_src.cpp: orlosrc, a live GstPushSrc over the Orlo module. The module
// is loaded at run time; frames come through its queue into the element's
// frame pool and leave as buffers that wrap the pool's memory.
#include "orlo_src.h"

#include <gst/video/video.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "frame_pool.h"
#include "names.h"
#include "src_camera.h"
#include "src_formats.h"

GST_DEBUG_CATEGORY_STATIC(orlo_src_debug);
#define GST_CAT_DEFAULT orlo_src_debug

namespace {

using namespace orlo;
using orlo::gst::FramePool;

enum {
  kPropCamera = 1,
  kPropModule,
  kPropAutoExposure,
  kPropWhiteBalance,
  kPropTriggerTimeout,
  kPropBuffers,
  kPropParamBase = 100,  // + the row of host::kParamNames
};

constexpr guint kDefaultBuffers = 4;

// The module's camera table is one per process: listing and opening from
// two elements at once must not overlap.
// The last element to close its camera releases the table, so that a
// process that stops streaming holds nothing of the module's.
std::mutex gTableLock;
int gOpenCameras = 0;  // guarded by gTableLock

void ReleaseIfLast(const host::ModuleApi &api) {
  if (gOpenCameras == 0 && api.ReleaseDriver != nullptr) api.ReleaseDriver();
}

// The parameters a person sets on the element: the plain family's settable
// ones, except those that caps negotiation decides (the formats and the
// conversion) and the scaled capture, whose 3-byte output no caps describe.
bool IsElementParam(const host::ParamName &p) {
  return p.family == host::ParamFamily::Plain && p.saved && p.unit != host::ParamUnit::Format &&
         p.number != ParamConvert && p.number != ParamCaptureMode && p.number != ParamScaleFactor;
}

// A parameter as a property: whole numbers in the module's unit, or a
// factor (a double) that the module counts in thousandths or millionths.
struct PropertyUnit {
  double scale;  // 0: a whole number as it is
  const char *text;
};

PropertyUnit UnitOf(host::ParamUnit unit) {
  switch (unit) {
    case host::ParamUnit::Microseconds:
      return {0, "in microseconds"};
    case host::ParamUnit::Factor:
      return {1e3, "a factor"};
    case host::ParamUnit::Millionths:
      return {1e6, "a factor"};
    case host::ParamUnit::BinnedPixels:
      return {0, "in binned pixels"};
    case host::ParamUnit::Trigger:
      return {0, "0 free running, 5 software trigger"};
    default:
      return {0, ""};
  }
}

// What the element holds while it runs; the streaming thread owns it, other
// threads reach the pool and the handle under the object lock.
struct Runtime {
  host::ModuleApi api;
  bool apiLoaded = false;
  std::unique_ptr<gst::SrcCamera> camera;
  FramePool *pool = nullptr;                  // under the object lock
  bool flushing = false;                      // under the object lock
  Orlo_Handle handle = 0;                     // under the object lock
  bool softTrigger = false;                   // under the object lock
  bool running = false;                       // the stream runs; under the object lock
  bool pendingTrigger = false;                // a trigger given before it ran; under the object lock
  std::map<uint32_t, uint32_t> cameraValues;  // the parameters as last sent; under the object lock
  const gst::OutputFormat *format = nullptr;
  gst::CameraGeometry geometry;
  bool streaming = false;
  bool adjusted = false;      // the one-shot runs are done
  bool videoMeta = false;     // downstream reads strides from GstVideoMeta
  uint64_t sequenceBase = 0;  // offsets of this pool start here
  uint64_t nextOffset = 0;
  uint64_t droppedReported = 0;
};

}  // namespace

struct _OrloSrc {
  GstPushSrc parent;
  // Properties, under the object lock.
  gchar *camera;
  gchar *module;
  gboolean autoExposure;
  gboolean whiteBalance;
  guint triggerTimeout;
  guint buffers;
  std::map<uint32_t, uint32_t> *params;  // set by a person, in the module's units
  gboolean paramsChanged;
  Runtime *rt;
};

G_DEFINE_TYPE(OrloSrc, orlo_src, GST_TYPE_PUSH_SRC)

enum { kSignalTrigger, kSignalCount };
static guint gSignals[kSignalCount];

namespace {

std::string PropString(OrloSrc *self, gchar *OrloSrc::*field) {
  GST_OBJECT_LOCK(self);
  std::string value = self->*field != nullptr ? self->*field : "";
  GST_OBJECT_UNLOCK(self);
  return value;
}

void PostError(OrloSrc *self, const std::string &text) {
  GST_ELEMENT_ERROR(self, RESOURCE, FAILED, ("%s", text.c_str()), (nullptr));
}

// What the camera took, for the properties a person did not set.
void KeepCameraValues(OrloSrc *self) {
  std::map<uint32_t, uint32_t> values;
  for (size_t i = 0; i < host::kParamNameCount; ++i) {
    const host::ParamName &p = host::kParamNames[i];
    uint32_t v = 0;
    if (IsElementParam(p) && self->rt->camera->Param(p.number, v)) values[p.number] = v;
  }
  GST_OBJECT_LOCK(self);
  self->rt->cameraValues.swap(values);
  GST_OBJECT_UNLOCK(self);
}

void SetPool(OrloSrc *self, FramePool *pool) {
  GST_OBJECT_LOCK(self);
  FramePool *old = self->rt->pool;
  self->rt->pool = pool;
  if (pool != nullptr) pool->SetFlushing(self->rt->flushing);
  GST_OBJECT_UNLOCK(self);
  if (old != nullptr) {
    old->Stop();
    old->Unref();
  }
}

// Stops the frames, sends the element's parameters and the format, starts
// the stream (the one-shot runs first, while the camera is idle) and fills
// a new pool. Runs on the streaming thread.
bool Restart(OrloSrc *self, std::string &error) {
  Runtime &rt = *self->rt;
  SetPool(self, nullptr);
  GST_OBJECT_LOCK(self);
  const std::map<uint32_t, uint32_t> params = *self->params;
  self->paramsChanged = FALSE;
  const bool autoExposure = self->autoExposure, whiteBalance = self->whiteBalance;
  const guint buffers = self->buffers;
  GST_OBJECT_UNLOCK(self);
  if (!rt.camera->Configure(params, rt.format, error)) return false;
  if (!rt.adjusted) {
    if (!rt.camera->AutoAdjust(autoExposure, whiteBalance, error)) return false;
    rt.adjusted = true;
  }
  if (!rt.streaming) {
    if (!rt.camera->StartStream(error)) return false;
    rt.streaming = true;
  }
  GST_OBJECT_LOCK(self);
  rt.softTrigger = rt.camera->softTrigger();
  rt.running = true;
  const bool trigger = rt.pendingTrigger && rt.softTrigger;
  rt.pendingTrigger = false;
  GST_OBJECT_UNLOCK(self);
  if (!rt.camera->Geometry(rt.geometry, error)) return false;
  KeepCameraValues(self);
  FramePool *pool =
      FramePool::Create(rt.api, rt.camera->handle(), buffers, rt.geometry.bufferBytes, rt.geometry.periodNs, error);
  if (pool == nullptr) return false;
  rt.sequenceBase = rt.nextOffset;
  rt.droppedReported = 0;
  SetPool(self, pool);
  const Orlo_Result r = pool->Start();
  if (r != Orlo_Success) {
    error = "queueing the frames failed: " + host::ResultName(r);
    return false;
  }
  if (trigger) rt.api.Trigger(rt.camera->handle());
  return true;
}

// The start: the module, the camera, the parameters; the stream starts when
// the format is known (set_caps).
gboolean Start(GstBaseSrc *base) {
  OrloSrc *self = ORLO_SRC(base);
  Runtime &rt = *self->rt;
  std::string error;
  if (!rt.apiLoaded && !gst::LoadModuleForPlugin(PropString(self, &OrloSrc::module), rt.api, error)) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("Cannot load the Orlo module"), ("%s", error.c_str()));
    return FALSE;
  }
  rt.apiLoaded = true;
  gst::CameraChoice choice;
  const std::string cameraText = PropString(self, &OrloSrc::camera);
  if (!gst::ParseCameraChoice(cameraText, choice)) {
    GST_ELEMENT_ERROR(self, RESOURCE, SETTINGS,
                      ("camera '%s' is neither a number from 1 nor serial:N", cameraText.c_str()), (nullptr));
    return FALSE;
  }
  rt.camera = std::make_unique<gst::SrcCamera>(rt.api);
  GST_OBJECT_LOCK(self);
  const std::map<uint32_t, uint32_t> params = *self->params;
  GST_OBJECT_UNLOCK(self);
  bool ok = false;
  {
    std::lock_guard<std::mutex> lock(gTableLock);
    ok = rt.camera->Open(choice, error);
    if (ok)
      ++gOpenCameras;
    else
      ReleaseIfLast(rt.api);
  }
  // The parameters go to the camera before the caps are asked: they decide
  // the image size.
  if (ok) ok = rt.camera->Configure(params, nullptr, error) && rt.camera->Geometry(rt.geometry, error);
  if (ok) KeepCameraValues(self);
  if (!ok) {
    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("%s", error.c_str()), (nullptr));
    std::lock_guard<std::mutex> lock(gTableLock);
    if (rt.camera->IsOpen()) {
      rt.camera.reset();
      --gOpenCameras;
      ReleaseIfLast(rt.api);
    }
    rt.camera.reset();
    return FALSE;
  }
  GST_OBJECT_LOCK(self);
  rt.handle = rt.camera->handle();
  rt.softTrigger = rt.camera->softTrigger();
  rt.running = rt.pendingTrigger = false;
  GST_OBJECT_UNLOCK(self);
  rt.format = nullptr;
  rt.streaming = rt.adjusted = false;
  rt.nextOffset = 0;
  return TRUE;
}

gboolean Stop(GstBaseSrc *base) {
  OrloSrc *self = ORLO_SRC(base);
  Runtime &rt = *self->rt;
  SetPool(self, nullptr);
  GST_OBJECT_LOCK(self);
  rt.handle = 0;
  rt.running = rt.pendingTrigger = false;
  GST_OBJECT_UNLOCK(self);
  if (rt.camera) {
    std::lock_guard<std::mutex> lock(gTableLock);
    if (rt.camera->IsOpen()) --gOpenCameras;
    rt.camera.reset();
    ReleaseIfLast(rt.api);
  }
  rt.streaming = false;
  return TRUE;
}

GstCaps *GetCaps(GstBaseSrc *base, GstCaps *filter) {
  OrloSrc *self = ORLO_SRC(base);
  Runtime &rt = *self->rt;
  GstCaps *caps = nullptr;
  if (rt.camera && rt.camera->IsOpen()) {
    caps = gst::CameraCaps(rt.camera->colour(), rt.camera->bayerPattern(), rt.geometry.width, rt.geometry.height,
                           rt.geometry.periodNs);
  } else {
    caps = gst::TemplateCaps();
  }
  if (filter != nullptr) {
    GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

gboolean SetCaps(GstBaseSrc *base, GstCaps *caps) {
  OrloSrc *self = ORLO_SRC(base);
  Runtime &rt = *self->rt;
  const gst::OutputFormat *format = gst::FindOutputFormat(caps);
  if (format == nullptr || !rt.camera) return FALSE;
  rt.format = format;
  std::string error;
  if (!Restart(self, error)) {
    PostError(self, error);
    return FALSE;
  }
  GST_DEBUG_OBJECT(self, "format %s, %ux%u, %u bytes per frame", format->caps, rt.geometry.width, rt.geometry.height,
                   rt.geometry.bufferBytes);
  return TRUE;
}

gboolean DecideAllocation(GstBaseSrc *base, GstQuery *query) {
  OrloSrc *self = ORLO_SRC(base);
  self->rt->videoMeta = gst_query_find_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  // The frames come from the element's own pool: nothing downstream offers
  // is used.
  while (gst_query_get_n_allocation_pools(query) > 0) gst_query_remove_nth_allocation_pool(query, 0);
  return TRUE;
}

gboolean Query(GstBaseSrc *base, GstQuery *query) {
  OrloSrc *self = ORLO_SRC(base);
  if (GST_QUERY_TYPE(query) == GST_QUERY_LATENCY && self->rt->camera && self->rt->streaming) {
    // A frame is complete a period after it began; the pool holds a few.
    const GstClockTime period = self->rt->geometry.periodNs;
    gst_query_set_latency(query, TRUE, period, period * self->buffers);
    return TRUE;
  }
  return GST_BASE_SRC_CLASS(orlo_src_parent_class)->query(base, query);
}

gboolean Unlock(GstBaseSrc *base) {
  OrloSrc *self = ORLO_SRC(base);
  GST_OBJECT_LOCK(self);
  self->rt->flushing = true;
  if (self->rt->pool != nullptr) self->rt->pool->SetFlushing(true);
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

gboolean UnlockStop(GstBaseSrc *base) {
  OrloSrc *self = ORLO_SRC(base);
  GST_OBJECT_LOCK(self);
  self->rt->flushing = false;
  if (self->rt->pool != nullptr) self->rt->pool->SetFlushing(false);
  GST_OBJECT_UNLOCK(self);
  return TRUE;
}

// The completion time on the element's clock as a running time: the time
// that has passed since the completion is taken off the clock's present.
GstClockTime CompletionRunningTime(OrloSrc *self, uint64_t completionMonoNs) {
  GstClock *clock = gst_element_get_clock(GST_ELEMENT(self));
  if (clock == nullptr) return GST_CLOCK_TIME_NONE;
  const GstClockTime now = gst_clock_get_time(clock);
  const uint64_t nowMono = host::MonotonicNowNs();
  gst_object_unref(clock);
  const GstClockTime base = gst_element_get_base_time(GST_ELEMENT(self));
  const uint64_t ago = nowMono > completionMonoNs ? nowMono - completionMonoNs : 0;
  if (now < base + ago) return 0;
  return now - ago - base;
}

void Stamp(OrloSrc *self, GstBuffer *buffer, const gst::Slot &slot) {
  Runtime &rt = *self->rt;
  const host::FrameStamp &stamp = slot.stamp;
  GST_BUFFER_PTS(buffer) = CompletionRunningTime(self, stamp.monotonicNs);
  GST_BUFFER_DURATION(buffer) = rt.geometry.periodNs > 0 ? rt.geometry.periodNs : GST_CLOCK_TIME_NONE;
  GST_BUFFER_OFFSET(buffer) = rt.sequenceBase + stamp.sequence;
  GST_BUFFER_OFFSET_END(buffer) = rt.sequenceBase + stamp.sequence + 1;
  rt.nextOffset = rt.sequenceBase + stamp.sequence + 1;
  static GstStaticCaps unixCaps = GST_STATIC_CAPS("timestamp/x-unix");
  if (stamp.utcNs > 0)
    gst_buffer_add_reference_timestamp_meta(buffer, gst_static_caps_get(&unixCaps), GstClockTime(stamp.utcNs),
                                            GST_CLOCK_TIME_NONE);
  if (stamp.dropped == 0) return;
  GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
  GstMessage *qos = gst_message_new_qos(GST_OBJECT(self), TRUE, GST_BUFFER_PTS(buffer), GST_CLOCK_TIME_NONE,
                                        GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer));
  const uint64_t dropped = slot.pool->clock().droppedTotal();
  gst_message_set_qos_stats(qos, GST_FORMAT_BUFFERS, slot.pool->clock().frames(), dropped);
  gst_element_post_message(GST_ELEMENT(self), qos);
  rt.droppedReported = dropped;
}

// The frame as a buffer: the slot's own memory when its rows are laid out as
// downstream reads them, else a copy with rows padded to 4 bytes.
GstBuffer *FrameBuffer(OrloSrc *self, FramePool *pool, gst::Slot *slot) {
  Runtime &rt = *self->rt;
  const gst::OutputFormat &f = *rt.format;
  const uint32_t width = slot->frame.width, height = slot->frame.height;
  const gsize tight = gsize(width) * f.bytesPerPixel;
  const gsize padded = GST_ROUND_UP_4(tight);
  const bool raw = g_str_equal(f.media, "video/x-raw");
  if (tight == padded || (raw && rt.videoMeta)) {
    GstBuffer *buffer = pool->Wrap(slot);
    if (raw && tight != padded) {
      GstVideoInfo info;
      gst_video_info_set_format(&info, gst_video_format_from_string(f.caps), width, height);
      gsize offset[GST_VIDEO_MAX_PLANES] = {0};
      gint stride[GST_VIDEO_MAX_PLANES] = {gint(tight)};
      gst_buffer_add_video_meta_full(buffer, GST_VIDEO_FRAME_FLAG_NONE, GST_VIDEO_INFO_FORMAT(&info), width, height, 1,
                                     offset, stride);
    }
    return buffer;
  }
  GstBuffer *buffer = gst_buffer_new_allocate(nullptr, padded * height, nullptr);
  GstMapInfo map;
  if (buffer != nullptr && gst_buffer_map(buffer, &map, GST_MAP_WRITE)) {
    const uint8_t *from = slot->bytes.get();
    for (uint32_t y = 0; y < height; ++y) {
      memcpy(map.data + y * padded, from + y * tight, tight);
      memset(map.data + y * padded + tight, 0, padded - tight);
    }
    gst_buffer_unmap(buffer, &map);
  }
  // The copy leaves the slot free at once (a failed copy too).
  pool->Requeue(slot);
  return buffer;
}

GstFlowReturn Create(GstPushSrc *push, GstBuffer **out) {
  OrloSrc *self = ORLO_SRC(push);
  Runtime &rt = *self->rt;
  GST_OBJECT_LOCK(self);
  const bool changed = self->paramsChanged;
  const guint timeout = self->triggerTimeout;
  FramePool *pool = rt.pool;
  if (pool != nullptr) pool->Ref();
  GST_OBJECT_UNLOCK(self);
  if (changed && rt.format != nullptr) {
    // A parameter changed while playing: the camera takes it, and a new
    // image size renegotiates.
    if (pool != nullptr) pool->Unref();
    const gst::CameraGeometry before = rt.geometry;
    std::string error;
    if (!Restart(self, error)) {
      PostError(self, error);
      return GST_FLOW_ERROR;
    }
    if ((before.width != rt.geometry.width || before.height != rt.geometry.height) &&
        !gst_base_src_negotiate(GST_BASE_SRC(self)))
      return GST_FLOW_NOT_NEGOTIATED;
    GST_OBJECT_LOCK(self);
    pool = rt.pool;
    if (pool != nullptr) pool->Ref();
    GST_OBJECT_UNLOCK(self);
  }
  if (pool == nullptr) return GST_FLOW_NOT_NEGOTIATED;
  // Free-running frames come at the camera's period; a software-triggered
  // one waits for its trigger as long as it takes, unless told otherwise.
  const gst::Finished done = pool->Wait(rt.camera->softTrigger() ? timeout : 0);
  GstFlowReturn flow = GST_FLOW_OK;
  switch (done.kind) {
    case gst::Finished::Flushing:
      flow = GST_FLOW_FLUSHING;
      break;
    case gst::Finished::TimedOut:
      GST_ELEMENT_ERROR(self, RESOURCE, READ,
                        ("No frame came within %u ms of waiting for the software trigger", timeout), (nullptr));
      flow = GST_FLOW_ERROR;
      break;
    case gst::Finished::Failed:
      GST_ELEMENT_ERROR(self, RESOURCE, READ,
                        ("The camera delivered no frame: %s", host::ResultName(done.result).c_str()),
                        ("the camera was lost or its capture failed"));
      flow = GST_FLOW_ERROR;
      break;
    case gst::Finished::Frame: {
      GstBuffer *buffer = FrameBuffer(self, pool, done.slot);
      if (buffer == nullptr) {
        flow = GST_FLOW_ERROR;
        break;
      }
      Stamp(self, buffer, *done.slot);
      *out = buffer;
      break;
    }
  }
  pool->Unref();
  return flow;
}

// A trigger before the stream runs (the caps are still being agreed) is
// kept, one at most, as the module keeps one given while no frame waits.
gboolean Trigger(OrloSrc *self) {
  Runtime &rt = *self->rt;
  GST_OBJECT_LOCK(self);
  const Orlo_Handle handle = rt.handle;
  const bool soft = rt.softTrigger, running = rt.running;
  if (handle != 0 && soft && !running) rt.pendingTrigger = true;
  GST_OBJECT_UNLOCK(self);
  if (handle == 0 || !soft) return FALSE;
  if (!running) return TRUE;
  const Orlo_Result r = self->rt->api.Trigger(handle);
  if (r != Orlo_Success) GST_WARNING_OBJECT(self, "trigger refused: %s", host::ResultName(r).c_str());
  return r == Orlo_Success;
}

void SetProperty(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
  OrloSrc *self = ORLO_SRC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case kPropCamera:
      g_free(self->camera);
      self->camera = g_value_dup_string(value);
      break;
    case kPropModule:
      g_free(self->module);
      self->module = g_value_dup_string(value);
      break;
    case kPropAutoExposure:
      self->autoExposure = g_value_get_boolean(value);
      break;
    case kPropWhiteBalance:
      self->whiteBalance = g_value_get_boolean(value);
      break;
    case kPropTriggerTimeout:
      self->triggerTimeout = g_value_get_uint(value);
      break;
    case kPropBuffers:
      self->buffers = g_value_get_uint(value);
      break;
    default:
      if (id >= kPropParamBase && id < kPropParamBase + host::kParamNameCount) {
        const host::ParamName &p = host::kParamNames[id - kPropParamBase];
        const PropertyUnit unit = UnitOf(p.unit);
        const uint32_t v =
            unit.scale > 0 ? uint32_t(g_value_get_double(value) * unit.scale + 0.5) : g_value_get_uint(value);
        (*self->params)[p.number] = v;
        self->paramsChanged = TRUE;
      } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      }
  }
  GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
  OrloSrc *self = ORLO_SRC(object);
  GST_OBJECT_LOCK(self);
  switch (id) {
    case kPropCamera:
      g_value_set_string(value, self->camera);
      break;
    case kPropModule:
      g_value_set_string(value, self->module);
      break;
    case kPropAutoExposure:
      g_value_set_boolean(value, self->autoExposure);
      break;
    case kPropWhiteBalance:
      g_value_set_boolean(value, self->whiteBalance);
      break;
    case kPropTriggerTimeout:
      g_value_set_uint(value, self->triggerTimeout);
      break;
    case kPropBuffers:
      g_value_set_uint(value, self->buffers);
      break;
    default:
      if (id >= kPropParamBase && id < kPropParamBase + host::kParamNameCount) {
        const host::ParamName &p = host::kParamNames[id - kPropParamBase];
        // A value not set here is the camera's own once it is open.
        uint32_t v = 0;
        auto it = self->params->find(p.number);
        auto own = self->rt->cameraValues.find(p.number);
        if (it != self->params->end())
          v = it->second;
        else if (own != self->rt->cameraValues.end())
          v = own->second;
        const PropertyUnit unit = UnitOf(p.unit);
        if (unit.scale > 0)
          g_value_set_double(value, v / unit.scale);
        else
          g_value_set_uint(value, v);
      } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
      }
  }
  GST_OBJECT_UNLOCK(self);
}

void Finalize(GObject *object) {
  OrloSrc *self = ORLO_SRC(object);
  g_free(self->camera);
  g_free(self->module);
  delete self->params;
  delete self->rt;
  G_OBJECT_CLASS(orlo_src_parent_class)->finalize(object);
}

void InstallParamProperties(GObjectClass *klass) {
  for (size_t i = 0; i < host::kParamNameCount; ++i) {
    const host::ParamName &p = host::kParamNames[i];
    if (!IsElementParam(p)) continue;
    const PropertyUnit unit = UnitOf(p.unit);
    const std::string blurb = std::string(p.id) + (unit.text[0] != '\0' ? std::string(", ") + unit.text : "") +
                              "; unset: the camera's own value";
    const GParamFlags flags = GParamFlags(G_PARAM_READWRITE | GST_PARAM_MUTABLE_PLAYING);
    GParamSpec *pspec =
        unit.scale > 0 ? g_param_spec_double(p.name, p.name, blurb.c_str(), 0.0, G_MAXUINT32 / unit.scale, 0.0, flags)
                       : g_param_spec_uint(p.name, p.name, blurb.c_str(), 0, G_MAXUINT, 0, flags);
    g_object_class_install_property(klass, guint(kPropParamBase + i), pspec);
  }
}

}  // namespace

static void orlo_src_class_init(OrloSrcClass *klass) {
  GObjectClass *object = G_OBJECT_CLASS(klass);
  GstElementClass *element = GST_ELEMENT_CLASS(klass);
  GstBaseSrcClass *base = GST_BASE_SRC_CLASS(klass);
  GstPushSrcClass *push = GST_PUSH_SRC_CLASS(klass);
  GST_DEBUG_CATEGORY_INIT(orlo_src_debug, "orlosrc", 0, "Orlo camera source");

  object->set_property = SetProperty;
  object->get_property = GetProperty;
  object->finalize = Finalize;
  const GParamFlags rw = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(
      object, kPropCamera,
      g_param_spec_string("camera", "Camera", "The camera: its list number from 1, or serial:N", "1", rw));
  g_object_class_install_property(
      object, kPropModule,
      g_param_spec_string("module", "Module", "Path of the Orlo module; empty: the one beside the plugin", "", rw));
  g_object_class_install_property(object, kPropAutoExposure,
                                  g_param_spec_boolean("auto-exposure", "Auto-exposure",
                                                       "One auto-exposure run when the stream starts", FALSE, rw));
  g_object_class_install_property(
      object, kPropWhiteBalance,
      g_param_spec_boolean("white-balance", "White balance",
                           "One white-balance run when the stream starts (colour cameras)", FALSE, rw));
  g_object_class_install_property(
      object, kPropTriggerTimeout,
      g_param_spec_uint("trigger-timeout", "Trigger timeout",
                        "With the software trigger, milliseconds to wait for a frame before failing; 0: no limit", 0,
                        G_MAXUINT, 0, rw));
  g_object_class_install_property(
      object, kPropBuffers,
      g_param_spec_uint("buffers", "Buffers", "Frame buffers the camera fills while downstream holds others", 2, 64,
                        kDefaultBuffers, rw));
  InstallParamProperties(object);

  gSignals[kSignalTrigger] =
      g_signal_new_class_handler("trigger", G_TYPE_FROM_CLASS(klass), GSignalFlags(G_SIGNAL_RUN_LAST | G_SIGNAL_ACTION),
                                 G_CALLBACK(Trigger), nullptr, nullptr, nullptr, G_TYPE_BOOLEAN, 0);

  gst_element_class_set_static_metadata(element, "Orlo camera source", "Source/Video",
                                        "Frames of an Orlo camera through the Orlo module", "Orlo");
  GstCaps *caps = gst::TemplateCaps();
  gst_element_class_add_pad_template(element, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
  gst_caps_unref(caps);

  base->start = Start;
  base->stop = Stop;
  base->get_caps = GetCaps;
  base->set_caps = SetCaps;
  base->decide_allocation = DecideAllocation;
  base->query = Query;
  base->unlock = Unlock;
  base->unlock_stop = UnlockStop;
  push->create = Create;
}

static void orlo_src_init(OrloSrc *self) {
  self->camera = g_strdup("1");
  self->module = g_strdup("");
  self->buffers = kDefaultBuffers;
  self->params = new std::map<uint32_t, uint32_t>();
  self->rt = new Runtime();
  gst_base_src_set_live(GST_BASE_SRC(self), TRUE);
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_TIME);
}
