// orlo_src.h: orlosrc, the live source element of an Orlo camera.
#pragma once

#include <gst/base/gstpushsrc.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define ORLO_TYPE_SRC (orlo_src_get_type())
G_DECLARE_FINAL_TYPE(OrloSrc, orlo_src, ORLO, SRC, GstPushSrc)

G_END_DECLS
