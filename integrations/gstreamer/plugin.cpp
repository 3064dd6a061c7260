// plugin.cpp: the plugin libgstorlo.so and its one element, orlosrc.
#include <gst/gst.h>

#include "orlo_src.h"

#ifndef PACKAGE
#define PACKAGE "orlo"
#endif

static gboolean PluginInit(GstPlugin *plugin) {
  return gst_element_register(plugin, "orlosrc", GST_RANK_NONE, ORLO_TYPE_SRC);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, orlo, "Orlo camera source", PluginInit, ORLO_VERSION, "MIT/X11",
                  "orlo", "https://orlo.invalid/")
