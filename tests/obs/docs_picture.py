"""Makes docs/obs.jpg: Debian's OBS Studio under Xvfb with the Old Film
filter on a picture, its filters dialog open (the filtered preview and the
filter's properties), as OBS itself draws them on the X screen.

  xvfb-run -a -s "-screen 0 1600x1000x24" python3 docs_picture.py TOOL MODULE_DIR DATA_DIR OUT.jpg
"""
import os
import subprocess
import sys
import tempfile
import time

from Xlib import X, display

from obs_session import Obs

TOOL, MODULE_DIR, DATA_DIR, OUT = sys.argv[1:5]


def windows(window):
    for child in window.query_tree().children:
        yield child
        yield from windows(child)


def capture(name_start, path):
    """The first mapped window whose name starts so, as a PPM."""
    screen = display.Display()
    root = screen.screen().root
    for window in windows(root):
        try:
            name = window.get_wm_name() or ""
            attributes = window.get_attributes()
        except Exception:
            continue
        if not name.startswith(name_start) or attributes.map_state != X.IsViewable:
            continue
        geometry = window.get_geometry()
        image = window.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        pixels = bytearray()
        data = image.data
        for at in range(0, len(data), 4):
            pixels += bytes((data[at + 2], data[at + 1], data[at]))
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (geometry.width, geometry.height) + pixels)
        screen.close()
        return
    screen.close()
    raise SystemExit(f"no window named {name_start}...")


work = tempfile.mkdtemp()
picture = os.path.join(work, "picture.png")
subprocess.run([TOOL, "preview", "--frames", "1", "--outputs", "frames", "--out", work, "--look", "classic",
                "--weave", "-1"], check=True, capture_output=True)
os.replace(os.path.join(work, "frame-0001.png"), picture)
obs = Obs(MODULE_DIR, DATA_DIR, canvas=(640, 480), shown=True)
try:
    obs.call("CreateInput", {"sceneName": "Scene", "inputName": "Game capture", "inputKind": "image_source",
                             "inputSettings": {"file": picture}})
    obs.call("CreateSourceFilter", {"sourceName": "Game capture", "filterName": "Old Film",
                                    "filterKind": "nitrate_old_film", "filterSettings": {"look": "old"}})
    obs.call("OpenInputFiltersDialog", {"inputName": "Game capture"})
    time.sleep(3)
    shot = os.path.join(work, "dialog.ppm")
    capture("Filters for", shot)
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", shot, "-q:v", "3", OUT], check=True)
    obs.quit()
finally:
    obs.close()
    subprocess.run(["rm", "-rf", work])
print(OUT)
