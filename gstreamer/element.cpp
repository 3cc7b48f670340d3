// The GStreamer element "nitrate": a video filter that paints the effect
// over each frame in place, its film frame from the buffer's stream time,
// with a property for every setting the element takes (see properties.h).
#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <memory>
#include <mutex>
#include <new>

#include "gstreamer/film.h"
#include "gstreamer/properties.h"

GST_DEBUG_CATEGORY_STATIC(nitrate_debug);
#define GST_CAT_DEFAULT nitrate_debug

namespace {

using nitrate::gstreamer::Film;
using nitrate::gstreamer::PixelLayout;
using nitrate::gstreamer::Properties;

struct GstNitrate {
    GstVideoFilter parent;
    Properties* properties;
    std::mutex* filmLock;  // the film is the streaming thread's, but caps may change from another
    Film* film;
};

struct GstNitrateClass {
    GstVideoFilterClass parent;
};

GType gst_nitrate_get_type();
#define GST_NITRATE(object) (reinterpret_cast<GstNitrate*>(object))

G_DEFINE_TYPE(GstNitrate, gst_nitrate, GST_TYPE_VIDEO_FILTER)

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* property) {
    const std::string problem = GST_NITRATE(object)->properties->Set(id, value);
    if (!problem.empty()) GST_WARNING_OBJECT(object, "%s: %s; left as it was", property->name, problem.c_str());
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec*) {
    GST_NITRATE(object)->properties->Get(id, value);
}

void Finalize(GObject* object) {
    GstNitrate* self = GST_NITRATE(object);
    delete self->film;
    delete self->filmLock;
    delete self->properties;
    G_OBJECT_CLASS(gst_nitrate_parent_class)->finalize(object);
}

PixelLayout LayoutOf(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_RGB:
            return {3, false};
        case GST_VIDEO_FORMAT_BGRA:
        case GST_VIDEO_FORMAT_BGRx:
            return {4, true};
        default:
            return {4, false};
    }
}

gboolean SetInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo*, GstCaps*, GstVideoInfo* info) {
    GstNitrate* self = GST_NITRATE(filter);
    const std::lock_guard lock(*self->filmLock);
    delete self->film;
    self->film = nullptr;
    try {
        self->film = new Film(GST_VIDEO_INFO_WIDTH(info), GST_VIDEO_INFO_HEIGHT(info),
                              LayoutOf(GST_VIDEO_INFO_FORMAT(info)));
    } catch (const std::bad_alloc&) {
        return FALSE;
    }
    if (!self->film->Supported()) GST_WARNING_OBJECT(self, "a picture of this size is passed through unchanged");
    return TRUE;
}

// The buffer's time in its stream: from the start of the media, whatever
// the seeks, loops or offsets before it; none where it has no time.
GstClockTime StreamTime(GstBaseTransform* transform, GstBuffer* buffer) {
    if (!GST_BUFFER_PTS_IS_VALID(buffer)) return GST_CLOCK_TIME_NONE;
    return gst_segment_to_stream_time(&transform->segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
}

// Keyframes of the properties (GstController) take their values at the
// buffer's stream time, as the film does.
void BeforeTransform(GstBaseTransform* transform, GstBuffer* buffer) {
    const GstClockTime time = StreamTime(transform, buffer);
    if (GST_CLOCK_TIME_IS_VALID(time)) gst_object_sync_values(GST_OBJECT(transform), time);
}

GstFlowReturn TransformFrameInPlace(GstVideoFilter* filter, GstVideoFrame* frame) {
    GstNitrate* self = GST_NITRATE(filter);
    const GstClockTime time = StreamTime(GST_BASE_TRANSFORM(filter), frame->buffer);
    std::optional<int64_t> filmFrame;
    if (!self->properties->EveryUpdate() && GST_CLOCK_TIME_IS_VALID(time)) {
        filmFrame = nitrate::frontend::FilmFrameAt(static_cast<double>(time) / GST_SECOND, self->properties->FilmRate());
    }
    bool changed = false;
    const nitrate::frontend::EffectSettings settings = self->properties->TakeSettings(changed);
    const std::lock_guard lock(*self->filmLock);
    if (self->film == nullptr) return GST_FLOW_NOT_NEGOTIATED;
    try {
        self->film->Paint(filmFrame, settings, changed, static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0)),
                          static_cast<size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0)));
    } catch (const std::bad_alloc&) {
        // Memory ran out on the way: the frame goes on as it came.
        GST_WARNING_OBJECT(self, "out of memory: a frame passed through unchanged");
    }
    return GST_FLOW_OK;
}

void gst_nitrate_class_init(GstNitrateClass* klass) {
    GObjectClass* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = SetProperty;
    objectClass->get_property = GetProperty;
    objectClass->finalize = Finalize;
    nitrate::gstreamer::InstallProperties(objectClass);

    GstElementClass* elementClass = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(
        elementClass, "Old film", "Filter/Effect/Video",
        "Makes video look like old, worn motion-picture film: weave, grain, flicker, dust specks and scratches, "
        "toned and vignetted",
        "the nitrate developers");
    GstCaps* caps = gst_caps_from_string(GST_VIDEO_CAPS_MAKE("{ RGB, RGBA, BGRA, RGBx, BGRx }"));
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("sink", GST_PAD_SINK, GST_PAD_ALWAYS, caps));
    gst_element_class_add_pad_template(elementClass, gst_pad_template_new("src", GST_PAD_SRC, GST_PAD_ALWAYS, caps));
    gst_caps_unref(caps);

    GST_BASE_TRANSFORM_CLASS(klass)->before_transform = BeforeTransform;
    GstVideoFilterClass* filterClass = GST_VIDEO_FILTER_CLASS(klass);
    filterClass->set_info = SetInfo;
    filterClass->transform_frame_ip = TransformFrameInPlace;
}

void gst_nitrate_init(GstNitrate* self) {
    self->properties = new Properties();
    self->filmLock = new std::mutex();
    self->film = nullptr;
}

gboolean PluginInit(GstPlugin* plugin) {
    GST_DEBUG_CATEGORY_INIT(nitrate_debug, "nitrate", 0, "old film");
    return gst_element_register(plugin, "nitrate", GST_RANK_NONE, gst_nitrate_get_type());
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, nitrate, "Old, worn motion-picture film", PluginInit,
                  NITRATE_VERSION, "MIT/X11", "nitrate", "nitrate")
