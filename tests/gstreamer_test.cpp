// Runs the element "nitrate" (and the frei0r filter in GStreamer's frei0r
// bridge) in GStreamer pipelines as applications do: frames pushed from an
// appsrc or made by videotestsrc, properties changed while playing and
// paused, keyframes through GstController, seeks and loops, and compares
// what the appsink receives with the tool's host and with fresh renders.
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/controller/gstdirectcontrolbinding.h>
#include <gst/controller/gstinterpolationcontrolsource.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "frontend/host/effect_host.h"
#include "frontend/settings/looks.h"
#include "frontend/settings/settings.h"
#include "tests/support/plugin_fixture.h"

namespace nitrate {
namespace {

constexpr int32_t kWidth = 66, kHeight = 48;  // RGB rows of 198 bytes, padded to 200
constexpr int kFps = 25;
constexpr GstClockTime kFrame = GST_SECOND / kFps;

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Only the built element and filter, and a registry of the test's own.
        setenv("GST_PLUGIN_PATH", NITRATE_GST_PLUGIN_DIR, 1);
        setenv("FREI0R_PATH", NITRATE_FREI0R_DIR, 1);
        setenv("GST_REGISTRY", NITRATE_GST_REGISTRY, 1);
        gst_init(nullptr, nullptr);
    });
}

struct Format {
    const char* name;
    int bytes;
    bool blueFirst;
};
constexpr Format kRgba{"RGBA", 4, false};

using Picture = std::vector<uint8_t>;  // packed rows

// The input of frame k: a test picture in the format's layout.
Picture InputFrame(const Format& format, int k) {
    const Picture rgb = testing::TestPicture(kWidth, kHeight, static_cast<uint32_t>(k));
    Picture out(static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(format.bytes));
    for (size_t p = 0; p < static_cast<size_t>(kWidth) * kHeight; ++p) {
        uint8_t* pixel = &out[p * static_cast<size_t>(format.bytes)];
        std::memcpy(pixel, &rgb[3 * p], 3);
        if (format.blueFirst) std::swap(pixel[0], pixel[2]);
        if (format.bytes == 4) pixel[3] = static_cast<uint8_t>(p * 7);
    }
    return out;
}

// The tool's host on the same frames: a new film frame on every one.
std::vector<Picture> HostFrames(const Format& format, int frames, const frontend::EffectSettings& settings) {
    frontend::EffectHost host(kWidth, kHeight, settings);
    std::vector<Picture> out;
    for (int k = 0; k < frames; ++k) {
        Picture picture = InputFrame(format, k);
        Picture rgb(static_cast<size_t>(kWidth) * kHeight * 3);
        for (size_t p = 0; p < rgb.size() / 3; ++p) {
            std::memcpy(&rgb[3 * p], &picture[p * static_cast<size_t>(format.bytes)], 3);
            if (format.blueFirst) std::swap(rgb[3 * p], rgb[3 * p + 2]);
        }
        host.Tick();
        host.DrawInBands(rgb.data());
        for (size_t p = 0; p < rgb.size() / 3; ++p) {
            uint8_t* pixel = &picture[p * static_cast<size_t>(format.bytes)];
            std::memcpy(pixel, &rgb[3 * p], 3);
            if (format.blueFirst) std::swap(pixel[0], pixel[2]);
        }
        out.push_back(std::move(picture));
    }
    return out;
}

size_t RowBytes(const Format& format) { return static_cast<size_t>(kWidth) * static_cast<size_t>(format.bytes); }
// GStreamer's rows start on 4 bytes.
size_t Stride(const Format& format) { return (RowBytes(format) + 3) / 4 * 4; }

// A pipeline as an application builds one, from gst-launch's syntax, with
// an appsink named "sink" (and an appsrc named "src" where it has one).
class Pipeline {
public:
    explicit Pipeline(const std::string& description) {
        InitOnce();
        GError* error = nullptr;
        pipeline_ = gst_parse_launch(description.c_str(), &error);
        if (error != nullptr) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
        }
    }
    ~Pipeline() {
        if (pipeline_ == nullptr) return;
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    GstElement* Get(const char* name) {
        GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        gst_object_unref(element);  // the pipeline holds it
        return element;
    }
    void Play() { SetState(GST_STATE_PLAYING); }
    void Pause() { SetState(GST_STATE_PAUSED); }
    void SetState(GstState state) {
        ASSERT_NE(gst_element_set_state(pipeline_, state), GST_STATE_CHANGE_FAILURE);
    }
    void WaitForState() { gst_element_get_state(pipeline_, nullptr, nullptr, 10 * GST_SECOND); }
    // Pushes frame k of the format with its time, and takes what comes out.
    Picture Push(const Format& format, int k) {
        const Picture in = InputFrame(format, k);
        const size_t row = RowBytes(format), stride = Stride(format);
        GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stride * kHeight, nullptr);
        for (size_t y = 0; y < static_cast<size_t>(kHeight); ++y) gst_buffer_fill(buffer, y * stride, &in[y * row], row);
        GST_BUFFER_PTS(buffer) = static_cast<GstClockTime>(k) * kFrame;
        GST_BUFFER_DURATION(buffer) = kFrame;
        EXPECT_EQ(gst_app_src_push_buffer(GST_APP_SRC(Get("src")), buffer), GST_FLOW_OK);
        return Pull(format).second;
    }
    // The next frame out, packed, with its time; none after the end.
    std::pair<GstClockTime, Picture> Pull(const Format& format) {
        GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(Get("sink")), 10 * GST_SECOND);
        if (sample == nullptr) return {GST_CLOCK_TIME_NONE, {}};
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        GstMapInfo map;
        gst_buffer_map(buffer, &map, GST_MAP_READ);
        const size_t row = RowBytes(format), stride = Stride(format);
        Picture picture(row * kHeight);
        for (size_t y = 0; y < static_cast<size_t>(kHeight) && (y * stride + row) <= map.size; ++y) {
            std::memcpy(&picture[y * row], map.data + y * stride, row);
        }
        const GstClockTime time = GST_BUFFER_PTS(buffer);
        gst_buffer_unmap(buffer, &map);
        gst_sample_unref(sample);
        return {time, picture};
    }
    bool Seek(GstClockTime to, GstSeekFlags flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE)) {
        return gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, flags, static_cast<gint64>(to)) != FALSE;
    }

private:
    GstElement* pipeline_ = nullptr;
};

std::string Caps(const Format& format) {
    return "video/x-raw,format=" + std::string(format.name) + ",width=" + std::to_string(kWidth) +
           ",height=" + std::to_string(kHeight) + ",framerate=" + std::to_string(kFps) + "/1";
}

// appsrc ! ELEMENT PROPERTIES ! appsink, fed frame by frame.
std::string PushedThrough(const Format& format, const std::string& element) {
    return "appsrc name=src format=time caps=" + Caps(format) + " ! " + element +
           " name=fx ! appsink name=sink sync=false";
}

// The element at one film frame a video frame, so that its frames are the tool's.
const std::string kNitrate = "nitrate film-rate=25";

std::vector<Picture> PushFrames(const Format& format, const std::string& element, int frames,
                                const std::function<void(Pipeline&, int)>& before = {}) {
    Pipeline pipeline(PushedThrough(format, element));
    pipeline.Play();
    std::vector<Picture> out;
    for (int k = 0; k < frames; ++k) {
        if (before) before(pipeline, k);
        out.push_back(pipeline.Push(format, k));
    }
    return out;
}

TEST(GStreamerElement, IsListedWithItsMetadataAndAPropertyForEveryRowItTakes) {
    InitOnce();
    GstElementFactory* factory = gst_element_factory_find("nitrate");
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS), "Filter/Effect/Video");
    EXPECT_NE(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION), nullptr);
    EXPECT_NE(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_AUTHOR), nullptr);
    GstElement* element = gst_element_factory_create(factory, nullptr);
    gst_object_unref(factory);
    ASSERT_NE(element, nullptr);
    for (const frontend::Setting& row : frontend::SettingTable()) {
        GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), row.name.c_str());
        ASSERT_EQ(property != nullptr, (row.hosts & frontend::kElementHost) != 0) << row.name;
        if (property == nullptr) continue;
        EXPECT_EQ(std::string(g_param_spec_get_blurb(property)).rfind(row.help, 0), 0u) << row.name;
        EXPECT_NE(property->flags & GST_PARAM_MUTABLE_PLAYING, 0u) << row.name << ": changeable while playing";
        // The effect's numbers and the film rate take keyframes.
        const bool number = G_IS_PARAM_SPEC_INT(property) || G_IS_PARAM_SPEC_DOUBLE(property);
        EXPECT_EQ((property->flags & GST_PARAM_CONTROLLABLE) != 0, number) << row.name;
        if (number && row.most > row.least) {
            const double most = G_IS_PARAM_SPEC_INT(property) ? G_PARAM_SPEC_INT(property)->maximum
                                                              : G_PARAM_SPEC_DOUBLE(property)->maximum;
            EXPECT_EQ(most, row.most) << row.name << ": the row's limits";
        }
    }
    gst_object_unref(element);
}

TEST(GStreamerElement, GivesTheToolsFramesInEveryFormatItTakes) {
    frontend::EffectSettings settings = frontend::SettingsForLook(*frontend::FindLook("old"));
    settings.seed = 5;
    for (const Format& format : {Format{"RGB", 3, false}, Format{"RGBA", 4, false}, Format{"BGRA", 4, true},
                                 Format{"RGBx", 4, false}, Format{"BGRx", 4, true}}) {
        const auto frames = PushFrames(format, kNitrate + " look=old seed=5", 6);
        const auto expected = HostFrames(format, 6, settings);
        for (int k = 0; k < 6; ++k) {
            ASSERT_EQ(frames[k], expected[static_cast<size_t>(k)]) << format.name << ", frame " << k;
        }
    }
    // A new frame on every buffer, whatever its time.
    EXPECT_EQ(PushFrames(kRgba, "nitrate film-rate=3 advance-on-every-update=true look=old seed=5", 6),
              HostFrames(kRgba, 6, settings));
}

// A change of each property while playing and while paused: the frames
// from there on are those of a render with the new value from the start.
struct Change {
    const char* property;
    const char* value;
    const char* before = "";  // the element's other properties, from the start
};

void SetFromText(GstElement* element, const Change& change) {
    GParamSpec* found = g_object_class_find_property(G_OBJECT_GET_CLASS(element), change.property);
    ASSERT_NE(found, nullptr) << change.property;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, found->value_type);
    ASSERT_TRUE(gst_value_deserialize(&value, change.value)) << change.property << "=" << change.value;
    g_object_set_property(G_OBJECT(element), change.property, &value);
    g_value_unset(&value);
}

void ExpectChangesActAsFromTheStart(const std::string& element, const std::vector<Change>& changes) {
    constexpr int kFrames = 8, kAt = 3;
    for (const Change& change : changes) {
        const std::string with = element + change.before;
        for (const bool paused : {false, true}) {
            const auto changed = PushFrames(kRgba, with, kFrames, [&](Pipeline& pipeline, int k) {
                if (k != kAt) return;
                if (paused) pipeline.Pause();
                SetFromText(pipeline.Get("fx"), change);
                if (paused) pipeline.Play();
            });
            const auto fresh = PushFrames(kRgba, with, kFrames, [&](Pipeline& pipeline, int k) {
                if (k == 0) SetFromText(pipeline.Get("fx"), change);
            });
            const auto unchanged = PushFrames(kRgba, with, kFrames);
            const std::string what = with + ", " + change.property + "=" + change.value +
                                     (paused ? " while paused" : " while playing");
            for (int k = kAt; k < kFrames; ++k) EXPECT_EQ(changed[k], fresh[k]) << what << ", frame " << k;
            EXPECT_NE(std::vector<Picture>(changed.begin() + kAt, changed.end()),
                      std::vector<Picture>(unchanged.begin() + kAt, unchanged.end()))
                << what << " changes nothing";
            for (int k = 0; k < kAt; ++k) EXPECT_EQ(changed[k], unchanged[k]) << what << ", frame " << k;
        }
    }
}

TEST(GStreamerElement, AnyPropertyChangedWhilePlayingOrPausedActsAsFromTheStart) {
    ExpectChangesActAsFromTheStart(kNitrate, {{"look", "ancient"},
                                              {"set", "s,6,9,4,500,600,0"},
                                              {"tone", "mono"},
                                              {"tone", "colour", " tone-colour=0x3060C0"},
                                              {"tone-colour", "0x3060C0", " tone=colour"},
                                              {"scale", "3"},
                                              {"seed", "7"},
                                              {"weave", "9"},
                                              {"grain", "12"},
                                              {"flicker", "7"},
                                              {"scratches", "700"},
                                              {"specks", "50"},
                                              {"vignette", "0.9"},
                                              {"film-rate", "50"}});
}

TEST(GStreamerElement, ARefusedValueChangesNothing) {
    const auto unchanged = PushFrames(kRgba, kNitrate + " look=old", 5);
    const std::vector<Change> refused = {{"look", "purple"}, {"set", "hello"}, {"tone", "purple"},
                                         {"scale", "2x"},    {"scale", "99"},  {"look", ""}};
    const auto frames = PushFrames(kRgba, kNitrate + " look=old", 5, [&](Pipeline& pipeline, int k) {
        if (k != 2) return;
        for (const Change& change : refused) SetFromText(pipeline.Get("fx"), change);
        // GObject refuses numbers past a property's limits itself.
        g_object_set(pipeline.Get("fx"), "vignette", 5.0, "seed", 0u, nullptr);
        gchar* look = nullptr;
        gchar* scale = nullptr;
        g_object_get(pipeline.Get("fx"), "look", &look, "scale", &scale, nullptr);
        EXPECT_STREQ(look, "old");
        EXPECT_STREQ(scale, "auto");
        g_free(look);
        g_free(scale);
    });
    EXPECT_EQ(frames, unchanged);
}

// Keys the weave through GstController: 1 at 0 s, 9 at `end`, linear.
void KeyWeave(GstElement* element, GstClockTime end) {
    GstControlSource* source = gst_interpolation_control_source_new();
    g_object_set(source, "mode", GST_INTERPOLATION_MODE_LINEAR, nullptr);
    GstTimedValueControlSource* timed = GST_TIMED_VALUE_CONTROL_SOURCE(source);
    gst_timed_value_control_source_set(timed, 0, 1.0);
    gst_timed_value_control_source_set(timed, end, 9.0);
    gst_object_add_control_binding(GST_OBJECT(element),
                                   gst_direct_control_binding_new_absolute(GST_OBJECT(element), "weave", source));
    gst_object_unref(source);
}

int WeaveOf(GstElement* element) {
    gint weave = 0;
    g_object_get(element, "weave", &weave, nullptr);
    return weave;
}

TEST(GStreamerElement, KeyframesThroughTheControllerActAsValuesHeldFromTheStart) {
    // The weave from 1 at 0 s to 9 at 0.28 s (frame 7), in pixels.
    constexpr int kFrames = 8;
    std::vector<int> weaves;  // as the controller set them, frame by frame
    const auto keyed = PushFrames(kRgba, kNitrate + " look=old", kFrames, [&](Pipeline& pipeline, int k) {
        if (k > 0) weaves.push_back(WeaveOf(pipeline.Get("fx")));
        if (k == 0) KeyWeave(pipeline.Get("fx"), 7 * kFrame);
    });
    ASSERT_EQ(weaves.size(), static_cast<size_t>(kFrames - 1));
    EXPECT_EQ(weaves.front(), 1);
    EXPECT_EQ(weaves.back(), 8) << "1 + 8 x 6/7, at frame 6";
    for (int k = 0; k + 1 < kFrames; ++k) {
        const int weave = weaves[static_cast<size_t>(k)];
        const auto fresh = PushFrames(kRgba, kNitrate + " look=old weave=" + std::to_string(weave), k + 1);
        EXPECT_EQ(keyed[k], fresh[k]) << "frame " << k << ", weave " << weave;
    }
    EXPECT_NE(keyed[0], keyed[kFrames - 1]);
}

// videotestsrc ! ... ! nitrate ! appsink: a source that seeks.
std::string Played(const std::string& element) {
    return "videotestsrc pattern=ball ! " + Caps(kRgba) + " ! " + element + " name=fx ! appsink name=sink sync=false";
}

// The frame a fresh pipeline shows at `at`, played from the start.
Picture FreshAt(const std::string& element, GstClockTime at) {
    Pipeline pipeline(Played(element));
    pipeline.Play();
    for (;;) {
        auto [time, picture] = pipeline.Pull(kRgba);
        if (time == GST_CLOCK_TIME_NONE) return {};
        if (time == at) return picture;
    }
}

TEST(GStreamerElement, SeeksAndLoopsShowTheFramesOfTheirTimes) {
    // With settings held, and with the weave keyed: each frame is the one
    // a fresh render shows at its time, with the weave the keys give there.
    for (const bool keyed : {false, true}) {
        const std::string element = "nitrate look=old";
        Pipeline pipeline(Played(element));
        if (keyed) KeyWeave(pipeline.Get("fx"), 63 * kFrame);  // no frame on a half pixel
        pipeline.Pause();
        pipeline.WaitForState();
        const std::pair<GstClockTime, const char*> seeks[] = {
            {48 * kFrame, "forward"}, {10 * kFrame, "back"}, {0, "back to the start, as a loop"}, {30 * kFrame, "on"}};
        for (const auto& [to, what] : seeks) {
            ASSERT_TRUE(pipeline.Seek(to)) << what;
            pipeline.Play();
            for (int k = 0; k < 3; ++k) {
                auto [time, picture] = pipeline.Pull(kRgba);
                ASSERT_EQ(time, to + static_cast<GstClockTime>(k) * kFrame) << what;
                // The keys' value there, as GStreamer rounds it to the property's whole pixels.
                const double weave = 1.0 + 8.0 * std::min(1.0, static_cast<double>(time) / (63 * kFrame));
                const std::string fresh = keyed ? element + " weave=" + std::to_string(std::lround(weave)) : element;
                EXPECT_EQ(picture, FreshAt(fresh, time)) << what << ", " << time / kFrame << (keyed ? ", keyed" : "");
            }
            pipeline.Pause();
        }
    }
}

TEST(GStreamerElement, TwoElementsInOnePipelineEachGiveTheirOwnFrames) {
    const std::string pipeline = "videotestsrc pattern=ball num-buffers=6 ! " + Caps(kRgba) +
                                 " ! tee name=t t. ! queue ! nitrate look=old ! appsink name=sink sync=false"
                                 " t. ! queue ! nitrate look=ancient seed=9 ! appsink name=other sync=false";
    Pipeline both(pipeline);
    both.Play();
    std::vector<Picture> old, ancient;
    for (int k = 0; k < 6; ++k) old.push_back(both.Pull(kRgba).second);
    GstAppSink* other = GST_APP_SINK(both.Get("other"));
    for (int k = 0; k < 6; ++k) {
        GstSample* sample = gst_app_sink_try_pull_sample(other, 10 * GST_SECOND);
        ASSERT_NE(sample, nullptr);
        GstMapInfo map;
        gst_buffer_map(gst_sample_get_buffer(sample), &map, GST_MAP_READ);
        ancient.emplace_back(map.data, map.data + map.size);
        gst_buffer_unmap(gst_sample_get_buffer(sample), &map);
        gst_sample_unref(sample);
    }
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(old[k], FreshAt("nitrate look=old", k * kFrame)) << k;
        EXPECT_EQ(ancient[k], FreshAt("nitrate look=ancient seed=9", k * kFrame)) << k;
    }
}

// The frei0r filter in GStreamer's bridge, which passes a text itself
// rather than a pointer to it once the filter runs: a text changed on the
// way is taken, and nothing crashes.
TEST(GStreamerFrei0rBridge, ATextChangedWhilePlayingOrPausedActsAsFromTheStart) {
    ExpectChangesActAsFromTheStart("frei0r-filter-nitrate film-rate=0.20833333333333334",
                                   {{"look", "ancient"}, {"set", "s,6,9,4,500,600,0"}, {"tone", "mono"},
                                    {"scale", "3"}, {"seed", "7"}, {"time-unit", "milliseconds"}});
}

}  // namespace
}  // namespace nitrate
