"""The Old Film filter in Debian's OBS Studio, headless, driven over
obs-websocket as a streamer's scripts drive it: filters added to image
sources, a media source, a screen capture and a scene, settings changed
live and refused, the filter turned off, a recording read back frame by
frame. Every picture is
held to the nitrate tool's frames made from OBS's own screenshot of the
unfiltered source, with the tool's tick rate at the film rate and its draw
rate at OBS's canvas rate.

  obs_filter_test.py TOOL MODULE_DIR DATA_DIR WORK_DIR [TEST...]   (under xvfb-run, -retro for a patterned screen)

With "installed" for MODULE_DIR and DATA_DIR, OBS loads the filter the
package installed.
"""
import glob
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import warnings

from obs_session import Obs

TOOL, MODULE_DIR, DATA_DIR, WORK_DIR = sys.argv[1:5]
FILTER = "nitrate_old_film"
CANVAS_RATE = 60
FILM_RATE = 24


def make_picture(path, width, height, pattern="testsrc2"):
    """An opaque RGBA PNG with edges, gradients and text."""
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", f"{pattern}=size={width}x{height}",
                    "-frames:v", "1", "-pix_fmt", "rgba", path], check=True)


def rgb_of(png):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", png, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                          check=True, capture_output=True).stdout


def size_of(png):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "stream=width,height",
                          "-of", "csv=p=0", png], check=True, capture_output=True, text=True).stdout
    width, height = out.strip().split(",")
    return int(width), int(height)


def tool_draws(picture, options, draws, work):
    """The tool's first `draws` draws of `picture` with these options, at
    the film rate and the canvas rate, as RGB bytes."""
    folder = tempfile.mkdtemp(dir=work)
    subprocess.run([TOOL, "preview", picture, *options, "--tick-rate", str(FILM_RATE), "--draw-rate",
                    str(CANVAS_RATE), "--frames", str(draws), "--outputs", "frames", "--out", folder],
                   check=True, capture_output=True)
    width, height = size_of(picture)
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", os.path.join(folder, "frame-%04d.png"), "-f", "rawvideo",
                          "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    shutil.rmtree(folder)
    size = 3 * width * height
    return [raw[at:at + size] for at in range(0, len(raw), size)]


def psnr(a, b):
    squares = sum((x - y) * (x - y) for x, y in zip(a, b))
    return math.inf if squares == 0 else 10 * math.log10(255 * 255 * len(a) / squares)


def first_difference(a, b, width):
    at = next(i for i, (x, y) in enumerate(zip(a, b)) if x != y)
    return f"x {at // 3 % width}, y {at // 3 // width}, channel {at % 3}: {a[at]} against the tool's {b[at]}"


def leaks(log):
    found = re.findall(r"Number of memory leaks: (\d+)", log)
    return int(found[-1]) if found else None


BASELINE_LEAKS = None


def setUpModule():
    # OBS's own count without our module (where it is not installed), as
    # it starts and quits.
    global BASELINE_LEAKS
    empty = tempfile.mkdtemp(dir=WORK_DIR)
    obs = Obs(empty, empty)
    try:
        assert obs.quit() == 0
        BASELINE_LEAKS = leaks(obs.log())
        assert BASELINE_LEAKS is not None, obs.log()
    finally:
        obs.close()
        shutil.rmtree(empty)


class InObs(unittest.TestCase):
    """One OBS for the class's tests, quit at the end as a user quits it."""
    canvas = (1280, 720)
    obs_options = {}
    records = False

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix=cls.__name__ + "-", dir=WORK_DIR)
        cls.obs = Obs(MODULE_DIR, DATA_DIR, canvas=cls.canvas, fps=CANVAS_RATE, **cls.obs_options)
        cls.shots = 0

    @classmethod
    def tearDownClass(cls):
        try:
            status = cls.obs.quit()
            log = cls.obs.log()
            assert status == 0, f"OBS ended with {status}:\n{log[-4000:]}"
            assert "[Old Film (nitrate)] the effect file did not load" not in log
            count = leaks(log)
            # A recording that lags leaks one more in OBS itself, without
            # any filter (measured on a busy machine).
            own = BASELINE_LEAKS + (1 if cls.records and re.search(r"lagged frames[^:]*: [1-9]", log) else 0)
            assert count is not None and count <= own, f"{count} memory leaks, OBS's own are {own}"
        finally:
            cls.obs.close()
            shutil.rmtree(cls.work)

    def shot(self, source):
        """OBS's screenshot of a source as RGB, with its size."""
        self.__class__.shots += 1
        path = os.path.join(self.work, f"shot-{self.shots}.png")
        deadline = time.monotonic() + 20
        while (problem := self.obs.screenshot(source, path)) is not None:
            # A media source has no picture until its first frame is decoded.
            self.assertLess(time.monotonic(), deadline, f"no screenshot of {source}: {problem}")
            time.sleep(0.05)
        return path, rgb_of(path)

    def add_filter(self, source, name, settings):
        self.obs.call("CreateSourceFilter", {"sourceName": source, "filterName": name, "filterKind": FILTER,
                                             "filterSettings": settings})
        listed = self.obs.call("GetSourceFilterList", {"sourceName": source})["filters"]
        self.assertIn(name, [f["filterName"] for f in listed], f"OBS dropped the filter on {source}")

    def draws_since(self, start):
        """The most canvas draws since `start`, with room for a late tick."""
        return int((time.monotonic() - start) * CANVAS_RATE) + 3

    def assert_tool_frame(self, shot, picture, options, draws, name):
        """The screenshot is one of the tool's first draws for the options;
        the draw it is."""
        frames = tool_draws(picture, options, draws, self.work)
        for draw, frame in enumerate(frames):
            if frame == shot:
                return draw
        width = size_of(picture)[0]
        closest = max(range(len(frames)), key=lambda d: psnr(frames[d], shot))
        self.fail(f"{name}: the screenshot is none of the tool's first {draws} draws; the closest, draw {closest} "
                  f"({psnr(frames[closest], shot):.1f} dB), differs first at {first_difference(shot, frames[closest], width)}")


class ImageSource(InObs):
    """Pictures at 1:1 in image sources: every look and the settings beside
    them, byte for byte."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sources = {}
        for width, height in [(1280, 720), (1920, 1080), (1283, 719), (320, 240)]:
            name = f"Picture {width}x{height}"
            path = os.path.join(cls.work, f"picture-{width}x{height}.png")
            make_picture(path, width, height)
            cls.obs.call("CreateInput", {"sceneName": "Scene", "inputName": name, "inputKind": "image_source",
                                         "inputSettings": {"file": path}, "sceneItemEnabled": width == 1280})
            cls.sources[width, height] = name
        # A sheet of three cells with every kind of alpha.
        cls.sheet = os.path.join(cls.work, "sheet.png")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=48x20", "-vf",
                        "format=rgba,geq=r='p(X,Y)':a='mod(X*37+Y*11,256)'", "-frames:v", "1", cls.sheet],
                       check=True)

    def unfiltered(self, size):
        """OBS's own screenshot of the picture, which is what the filter receives."""
        path, rgb = self.shot(self.sources[size])
        unfiltered = os.path.join(self.work, f"unfiltered-{size[0]}x{size[1]}.png")
        os.replace(path, unfiltered)
        return unfiltered, rgb

    def test_every_look_and_the_settings_beside_them(self):
        cases = [(f"look {look}", (1280, 720), {"look": look}, ["--look", look])
                 for look in ["fresh", "worn", "classic", "old", "ancient"]]
        cases += [
            ("a tone colour", (1280, 720), {"tone": "colour", "tone-colour": 0xFF996633},
             ["--look", "classic", "--tone", "336699"]),
            ("a vignette", (1280, 720), {"look": "fresh", "vignette": 0.9}, ["--look", "fresh", "--vignette", "0.9"]),
            ("a speck sheet", (1280, 720), {"speck-sheet": self.sheet, "cells": 3, "specks": 800},
             ["--look", "classic", "--speck-sheet", self.sheet, "--cells", "3", "--specks", "800"]),
            ("scale auto on 1080p", (1920, 1080), {}, ["--look", "classic"]),
            ("an odd size, a scale and a seed", (1283, 719), {"look": "old", "scale": "1.5", "seed": 4000000000},
             ["--look", "old", "--scale", "1.5", "--seed", "4000000000"]),
        ]
        unfiltered = {}
        for name, size, settings, options in cases:
            with self.subTest(name):
                if size not in unfiltered:
                    unfiltered[size] = self.unfiltered(size)
                picture, source_rgb = unfiltered[size]
                start = time.monotonic()
                self.add_filter(self.sources[size], name, settings)
                _, shot = self.shot(self.sources[size])
                self.assertNotEqual(shot, source_rgb, f"{name}: the filter changed nothing")
                self.assert_tool_frame(shot, picture, options, self.draws_since(start), name)
                self.obs.call("RemoveSourceFilter", {"sourceName": self.sources[size], "filterName": name})

    def test_live_changes_refused_values_and_the_filter_off(self):
        size = (320, 240)
        source = self.sources[size]
        picture, source_rgb = self.unfiltered(size)
        start = time.monotonic()
        self.add_filter(source, "Live", {"look": "classic"})
        classic = ["--look", "classic"]
        first, first_draws = self.shot(source)[1], self.draws_since(start)
        held = lambda: self.obs.call("GetSourceFilter", {"sourceName": source, "filterName": "Live"})["filterSettings"]

        def refused(sent, key, kept, message):
            """Sends a value the setting table refuses: it changes nothing, goes
            back to the value in force as OBS applies it (at its next tick), and
            is named in OBS's log with the message every host gives."""
            self.obs.call("SetSourceFilterSettings", {"sourceName": source, "filterName": "Live",
                                                      "filterSettings": sent})
            deadline = time.monotonic() + 10
            while held().get(key, kept) != kept:
                self.assertLess(time.monotonic(), deadline, f"{sent} stayed")
                time.sleep(0.02)
            self.assertIn(message, "\n".join(l for l in self.obs.log().splitlines() if "Old Film" in l))

        # A change shows on the next frames, as if it had held from the start
        # (applied by the time the refusal after it is).
        self.obs.call("SetSourceFilterSettings", {"sourceName": source, "filterName": "Live",
                                                  "filterSettings": {"weave": 8, "scratches": 500, "tone": "mono"}})
        refused({"seed": 0}, "seed", 1, "seed must not be 0")
        changed = classic + ["--weave", "8", "--scratches", "500", "--tone", "mono"]
        shots = {"the change": self.shot(source)[1]}
        self.assertEqual((held()["weave"], held()["scratches"], held()["tone"]), (8, 500, "mono"))
        for sent, key, kept, message in [({"weave": 3000000000}, "weave", 8, "weave"),
                                         ({"look": "sepiaish"}, "look", "classic", 'no look named "sepiaish"'),
                                         ({"vignette": "strong"}, "vignette", 0.35, '"strong"'),
                                         ({"tone": "purple"}, "tone", "mono", '"purple"'),
                                         ({"speck-sheet": os.path.join(self.work, "missing.png")}, "speck-sheet", "",
                                          "missing.png")]:
            with self.subTest(refused=sent):
                refused(sent, key, kept, message)
                shots[str(sent)] = self.shot(source)[1]

        # Off: the source's own bytes; on again: the film.
        self.obs.call("SetSourceFilterEnabled", {"sourceName": source, "filterName": "Live", "filterEnabled": False})
        self.assertEqual(self.shot(source)[1], source_rgb)
        self.obs.call("SetSourceFilterEnabled", {"sourceName": source, "filterName": "Live", "filterEnabled": True})
        shots["on again"] = self.shot(source)[1]

        self.assertIn(first, tool_draws(picture, classic, first_draws, self.work), "classic")
        frames = tool_draws(picture, changed, self.draws_since(start), self.work)
        for name, shot in shots.items():
            self.assertIn(shot, frames, f"{name}: none of the tool's draws with the settings in force")

    def test_a_filter_on_a_scene(self):
        picture, _ = self.unfiltered_scene()
        start = time.monotonic()
        self.add_filter("Scene", "Scene film", {"look": "worn"})
        _, shot = self.shot("Scene")
        self.assert_tool_frame(shot, picture, ["--look", "worn"], self.draws_since(start), "the scene")
        self.obs.call("RemoveSourceFilter", {"sourceName": "Scene", "filterName": "Scene film"})

    def unfiltered_scene(self):
        path, rgb = self.shot("Scene")
        unfiltered = os.path.join(self.work, "unfiltered-scene.png")
        os.replace(path, unfiltered)
        return unfiltered, rgb

    def test_a_screen_capture(self):
        # The X screen OBS runs on (Xvfb's patterned root window), as a
        # streamer captures a display, once its picture has come and holds.
        self.obs.call("CreateInput", {"sceneName": "Scene", "inputName": "Screen", "inputKind": "xshm_input",
                                      "inputSettings": {"screen": 0, "show_cursor": False}})
        deadline = time.monotonic() + 20
        shown = None
        while True:
            path, rgb = self.shot("Screen")
            if rgb == shown and any(rgb):
                break
            self.assertLess(time.monotonic(), deadline, "the screen capture shows no steady picture")
            shown = rgb
            time.sleep(0.2)
        unfiltered = os.path.join(self.work, "unfiltered-screen.png")
        os.replace(path, unfiltered)
        start = time.monotonic()
        self.add_filter("Screen", "Screen film", {"look": "ancient"})
        _, shot = self.shot("Screen")
        self.assertNotEqual(shot, rgb)
        self.assert_tool_frame(shot, unfiltered, ["--look", "ancient"], self.draws_since(start), "a screen capture")

    def test_a_media_source(self):
        # A still picture as H.264 in 4:2:0, which OBS decodes and converts
        # to RGB itself, looping.
        picture = os.path.join(self.work, "still.png")
        make_picture(picture, 640, 360, "smptehdbars")
        clip = os.path.join(self.work, "still.mp4")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-loop", "1", "-i", picture, "-t", "2", "-r", "30",
                        "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", "-color_primaries", "bt709",
                        "-color_trc", "bt709", "-colorspace", "bt709", clip], check=True)
        self.obs.call("CreateInput", {"sceneName": "Scene", "inputName": "Clip", "inputKind": "ffmpeg_source",
                                      "inputSettings": {"local_file": clip, "is_local_file": True, "looping": True}})
        start = time.monotonic()
        self.add_filter("Clip", "Clip film", {"look": "old"})
        self.obs.call("SetSourceFilterEnabled", {"sourceName": "Clip", "filterName": "Clip film", "filterEnabled": False})
        unfiltered, _ = self.shot("Clip")
        self.obs.call("SetSourceFilterEnabled", {"sourceName": "Clip", "filterName": "Clip film", "filterEnabled": True})
        time.sleep(0.1)
        _, shot = self.shot("Clip")
        frames = tool_draws(unfiltered, ["--look", "old"], self.draws_since(start), self.work)
        best = max(psnr(frame, shot) for frame in frames)
        print(f"media source: {best:.1f} dB against the tool's frame", file=sys.stderr)
        self.assertGreaterEqual(best, 45.0)


class Recording(InObs):
    """A 3-second recording, raw RGB, read back frame by frame."""
    canvas = (320, 240)
    records = True
    obs_options = {
        "color_format": "BGRA", "color_space": "sRGB", "color_range": "Full",
        # Raw frames in NUT: an encoder that takes no time, so that none is
        # still encoding a frame as OBS stops the recording (which on a busy
        # machine crashes OBS's FFmpeg output with a threaded encoder).
        "advanced_record": "FFFormat=nut\nFFExtension=nut\nFFVEncoder=rawvideo\nFFVEncoderId=0\n"
                           "FFAEncoder=pcm_s16le\nFFAEncoderId=0\nFFAudioMixes=1\nFFVBitrate=0\nFFVGOPSize=1\n"
                           "FFIgnoreCompat=true\n",
    }

    def test_its_frames_repeat_as_the_film_and_canvas_rates_say(self):
        picture = os.path.join(self.work, "picture.png")
        make_picture(picture, 320, 240)
        self.obs.call("CreateInput", {"sceneName": "Scene", "inputName": "Picture", "inputKind": "image_source",
                                      "inputSettings": {"file": picture}})
        unfiltered, _ = self.shot("Picture")
        start = time.monotonic()
        # Drifting scratches, so that a draw after no tick shows them one
        # step on, and no two draws of the tool at 24 on 60 look alike but a
        # film frame's later repeats.
        self.add_filter("Picture", "Film", {"look": "old", "scratches": 800})
        self.obs.call("StartRecord")
        time.sleep(3)
        recorded = self.obs.call("StopRecord")["outputPath"]
        draws = self.draws_since(start) + 30
        frames = tool_draws(unfiltered, ["--look", "old", "--scratches", "800"], draws, self.work)
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", recorded, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             check=True, capture_output=True).stdout
        size = 3 * 320 * 240
        shown = [raw[at:at + size] for at in range(0, len(raw), size)]
        self.assertGreaterEqual(len(shown), 90, "less than a second and a half")
        # Each recorded frame is one of the tool's draws, and they follow
        # each other: frame k + 1 is the draw after frame k's, but where OBS
        # lagged (on a busy machine), and repeated its last frame and left
        # out draws.
        matches = [{d for d, frame in enumerate(frames) if frame == picture_k} for picture_k in shown]
        missing = [k for k, m in enumerate(matches) if not m]
        self.assertEqual(missing, [], "recorded frames that are none of the tool's draws")
        chain = []
        for k, m in enumerate(matches):
            later = [d for d in m if not chain or d >= chain[-1]]
            self.assertTrue(later, f"recorded frame {k} is a draw before frame {k - 1}'s")
            # Repeated draws look alike: the next draw where it is one.
            chain.append(chain[-1] + 1 if chain and chain[-1] + 1 in m else min(later))
        steps = [b - a for a, b in zip(chain, chain[1:])]
        lagged = re.findall(r"lagged frames due to rendering lag/stalls: (\d+)", self.obs.log())
        print(f"recording: {len(shown)} frames, draws {chain[0]} to {chain[-1]}, {steps.count(1)} steps of one draw "
              f"(OBS lagged {lagged[-1] if lagged else '?'} frames)", file=sys.stderr)
        self.assertLessEqual(max(steps), CANVAS_RATE, "a gap of a second")
        # The film runs on: a film that stood still would match one draw.
        self.assertGreaterEqual(chain[-1] - chain[0], len(shown) // 2)


if __name__ == "__main__":
    os.makedirs(WORK_DIR, exist_ok=True)
    # Python's X library leaves its own warnings; ours are errors.
    warnings.filterwarnings("ignore", category=ResourceWarning)
    warnings.filterwarnings("ignore", category=DeprecationWarning, module="Xlib")
    unittest.main(argv=sys.argv[:1] + sys.argv[5:], verbosity=2, warnings="ignore")
