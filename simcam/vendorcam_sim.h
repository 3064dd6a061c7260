/* vendorcam_sim.h: the control interface of the simulated camera library, for
 * tests and tools. Exported by name (C convention) beside the ordinals.
 *
 * Camera description text (also read from the environment variable
 * VENDORCAM_SIM at first use): cameras separated by ';', each a list of
 * key=value pairs separated by ',':
 *   model=N serial=N word0=N width=N height=N pattern=P bits=N rates=a/b/c
 *   timing=real|fast prop.N=value range.N=min/max/default flags.N=value
 *   absent=N/M/...
 * pattern is 0 (monochrome) or 8..11 (Bayer arrangement, vendor property 80);
 * absent lists properties the camera lacks (they fail with error 25); numbers
 * may be hex (0x...); unspecified keys take the model's defaults; an empty
 * text attaches no camera. README.md has the whole table. Example:
 *   "model=485,serial=48501,pattern=8;model=139,serial=13901,pattern=0"
 */
#ifndef VENDORCAM_SIM_H
#define VENDORCAM_SIM_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define VENDORCAM_SIM_CALL __cdecl
#else
#define VENDORCAM_SIM_CALL
#endif

/* Default cameras: camera 1 is a colour model 485 (2592 x 1944, 12 bits,
 * pattern 8, serial 48501); camera 2 a monochrome model 139 (2048 x 1536,
 * 10 bits, serial 13901). */

/* Back to the default state: default cameras (or VENDORCAM_SIM), no open
 * handles, no faults, no delays, no blocked captures, rendering on, empty
 * call log. The
 * default timing (vendorcam_sim_set_timing) is kept: it is the host
 * program's choice, not part of the simulated cameras' state. */
void VENDORCAM_SIM_CALL vendorcam_sim_reset(void);

/* Timing. A real-time camera (the default) delivers frames at its frame rate
 * and never faster than its exposure allows: a capture returns when its frame
 * is due, counted on a monotonic clock from the stream's start. A fast camera
 * delivers every frame at once, for tests and benchmarks. A camera whose
 * description has a timing key keeps it; every other camera, attached now or
 * later, follows the default set here (at first VENDORCAM_SIM_TIMING_REAL).
 * Returns 0, or -1 for an unknown mode (nothing changes then). */
#define VENDORCAM_SIM_TIMING_REAL 0
#define VENDORCAM_SIM_TIMING_FAST 1
int32_t VENDORCAM_SIM_CALL vendorcam_sim_set_timing(int32_t mode);

/* Rendering. On (the default, and after vendorcam_sim_reset), captures
 * (277, 273, 147) render the scene into the caller's buffer and the
 * conversions (158 to 166) and the format-12 post-step (157) compute their
 * output. Off, every one of these calls does all it does otherwise (checks,
 * faults, delays, blocks, the frame clock and counter, the call log) but
 * leaves the destination buffer as it is, so that a host's own cost per frame
 * can be measured apart from the simulated camera's pixel work. */
void VENDORCAM_SIM_CALL vendorcam_sim_set_render(int32_t on);

/* Replaces the attached cameras (hot plug). Returns 0, or -1 for text that
 * cannot be parsed (nothing changes then). Open handles of cameras whose
 * serial stays attached keep working. */
int32_t VENDORCAM_SIM_CALL vendorcam_sim_set_cameras(const char *description);

/* Fault injection: ordinal fails with error number error.
 *   mode VENDORCAM_SIM_FAIL_ONCE:   the k-th next call fails once (k 1 = next);
 *   mode VENDORCAM_SIM_FAIL_FROM:   every call from the k-th next one fails;
 *   mode VENDORCAM_SIM_FAIL_ALWAYS: every call fails (k ignored).
 * A failing call returns 0 (for 150 handle 0) and sets the thread's last
 * error. For ordinals 194 and 229 a fault can be limited to one property:
 * vendorcam_sim_fail_property. */
#define VENDORCAM_SIM_FAIL_ONCE 0
#define VENDORCAM_SIM_FAIL_FROM 1
#define VENDORCAM_SIM_FAIL_ALWAYS 2
void VENDORCAM_SIM_CALL vendorcam_sim_fail(uint32_t ordinal, uint32_t mode, uint32_t k, uint32_t error);
void VENDORCAM_SIM_CALL vendorcam_sim_fail_property(uint32_t ordinal, uint32_t property, uint32_t mode, uint32_t k,
                                                    uint32_t error);
void VENDORCAM_SIM_CALL vendorcam_sim_clear_faults(void);

/* Delay of every call of ordinal (0: every ordinal) in milliseconds. */
void VENDORCAM_SIM_CALL vendorcam_sim_set_delay(uint32_t ordinal, uint32_t milliseconds);

/* Blocking captures: while on, calls of 277, 273 and 147 wait inside the
 * library until vendorcam_sim_release_captures or the block is turned off.
 * vendorcam_sim_blocked_captures tells how many calls wait right now. */
void VENDORCAM_SIM_CALL vendorcam_sim_block_captures(int32_t on);
void VENDORCAM_SIM_CALL vendorcam_sim_release_captures(uint32_t count);
uint32_t VENDORCAM_SIM_CALL vendorcam_sim_blocked_captures(void);
/* Waits until at least count captures are blocked, at most timeoutMs; returns
 * 1 when they are, 0 after the time-out. Releases given before a capture
 * arrives let it pass at once; turning the block off drops unused releases. */
int32_t VENDORCAM_SIM_CALL vendorcam_sim_wait_blocked(uint32_t count, uint32_t timeoutMs);

/* The call log: one entry per call of an ordinal, in call order. Integer
 * arguments in arg[] in argument order (pointers as their address); float
 * arguments (the value of 256, the rate of 255) in value; a frame format
 * passed to 255 or 147 (or the reqFormat of 178) copied into format; the
 * result in result; when the call began and when it returned in beganUs and
 * endedUs, microseconds of one monotonic clock (for the pauses between
 * calls). The log holds the last 65536 calls. */
typedef struct vendorcam_sim_call {
  uint32_t ordinal;
  uint32_t argCount;
  uint64_t arg[7];
  float value;
  uint32_t format[7];
  uint32_t result;
  uint32_t threadId;
  uint64_t beganUs;
  uint64_t endedUs;
} vendorcam_sim_call;

uint32_t VENDORCAM_SIM_CALL vendorcam_sim_log_count(void);
/* Copies up to capacity entries from index first on; returns the number copied. */
uint32_t VENDORCAM_SIM_CALL vendorcam_sim_log_read(uint32_t first, vendorcam_sim_call *out, uint32_t capacity);
void VENDORCAM_SIM_CALL vendorcam_sim_log_clear(void);
/* Turns logging on (default) or off. */
void VENDORCAM_SIM_CALL vendorcam_sim_log_enable(int32_t on);

/* Direct access for checks: a property of the camera open under handle, its
 * stream state (0 idle, 1 video, 2 triggered) and the handle's frame format.
 * get/set return 0, or -1 for an unknown handle or a property the camera
 * lacks; set stores the value as given (no clamping, read-only too). The
 * stream state of an unknown handle is 0. */
int32_t VENDORCAM_SIM_CALL vendorcam_sim_get_property(uint32_t handle, uint32_t property, float *value);
int32_t VENDORCAM_SIM_CALL vendorcam_sim_set_property(uint32_t handle, uint32_t property, float value);
uint32_t VENDORCAM_SIM_CALL vendorcam_sim_stream_state(uint32_t handle);
/* Copies the 28-byte frame format of handle to format; 0, or -1 for an
 * unknown handle. */
int32_t VENDORCAM_SIM_CALL vendorcam_sim_get_format(uint32_t handle, void *format);
/* The address of ordinal's function (null for a number that is no ordinal),
 * for callers that cannot bind by ordinal themselves; see sim_ordinals.h. */
void *VENDORCAM_SIM_CALL vendorcam_sim_ordinal(uint32_t ordinal);
/* Frames delivered so far by the camera open under handle. */
uint32_t VENDORCAM_SIM_CALL vendorcam_sim_frame_counter(uint32_t handle);

/* The frame clock of the camera open under handle, for a host that checks its
 * own timestamps and counts of missing frames against the camera's. Times are
 * microseconds of the clock the call log uses (beganUs, endedUs): CLOCK_MONOTONIC
 * on Linux, the performance counter on Windows. A real-time camera's frame n
 * of a stream is due n periods after the start; a capture that asks more than
 * a period late gets the newest finished frame, and the frames it passes over
 * count as skipped. In fast timing the clock stands still (every frame is due
 * at once): lastIndex counts the frames and nothing is skipped. */
typedef struct vendorcam_sim_clock {
  uint64_t nowUs;         /* when this call read the clock */
  uint64_t streamStartUs; /* when the present (or last) stream started; 0: none yet */
  uint64_t periodUs;      /* between two frames: the longer of 1 / rate and the exposure */
  uint64_t lastDueUs;     /* when the last frame handed out was complete */
  uint64_t deliveredUs;   /* when the capture that handed it out returned (a sleep may end after its due time) */
  uint64_t lastIndex;     /* that frame's number in its stream, from 1 */
  uint64_t skipped;       /* frames of this stream that finished while nobody asked */
  uint32_t delivered;     /* frames delivered under the handle (vendorcam_sim_frame_counter) */
  uint32_t realTime;      /* 1 for a real-time camera, 0 in fast timing */
} vendorcam_sim_clock;
/* Fills clock; 0, or -1 for an unknown handle or a null clock. */
int32_t VENDORCAM_SIM_CALL vendorcam_sim_frame_clock(uint32_t handle, vendorcam_sim_clock *clock);

#ifdef __cplusplus
}
#endif

#endif /* VENDORCAM_SIM_H */
