/** @file orlo_ext.h
 * @brief Functions of the Orlo module beyond its classic camera API, all
 * named OrloExt_. They are additive: a host that never calls them sees the
 * module behave exactly as orlo.h describes.
 */
#ifndef ORLO_EXT_H
#define ORLO_EXT_H

#include "orlo.h"

#ifdef __cplusplus
extern "C" {
#endif

/** Stops the camera's stream, whichever kind runs (the video stream or the
 * software-triggered one), as closing the camera would, but keeps the camera
 * open with its settings. Orlo_SetStreaming(camera, 0) never stops a stream;
 * this does, so a host can leave streaming for a one-shot call
 * (Orlo_AutoExpose(), Orlo_WhiteBalance()) or to save the camera's work
 * without closing and reopening the camera. Serialised with the camera's
 * queueing calls; refused while the camera has queued work (call
 * Orlo_Abort() first).
 * @return Orlo_Success the stream stopped; Orlo_ErrNotStreaming no stream was
 *   running (nothing asked of the camera); Orlo_ErrStreamFailed the vendor
 *   library refused the stop (the camera still streams);
 *   Orlo_ErrBusy the camera has queued work or a job still running;
 *   Orlo_ErrInvalidHandle no open camera has this handle. */
ORLO_API Orlo_Result ORLO_CALL OrloExt_StopStreaming(Orlo_Handle camera);

#ifdef __cplusplus
}
#endif

#endif /* ORLO_EXT_H */
