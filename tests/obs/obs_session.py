"""Runs Debian's OBS Studio headless for a test and drives it over
obs-websocket, as a streamer's scripts do: a fresh home with the server on
(no password) and no first-run wizard, a profile that fixes the canvas and
the recording, the module loaded from the build without installing it."""
import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time

import websocket
from Xlib import X, display, protocol


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ObsError(Exception):
    pass


class Obs:
    """OBS with the module in `module_dir` and its data in `data_dir`, or,
    with "installed" for both, as the package installs it."""

    def __init__(self, module_dir, data_dir, canvas=(1280, 720), fps=60, record_format="mkv",
                 record_encoder="x264", advanced_record=None, color_format="NV12",
                 color_space="709", color_range="Partial", shown=False):
        self.home = tempfile.mkdtemp(prefix="obs-home-")
        self.port = free_port()
        self.canvas = canvas
        self.recordings = os.path.join(self.home, "recordings")
        os.makedirs(self.recordings)
        config = os.path.join(self.home, ".config", "obs-studio")
        os.makedirs(os.path.join(config, "basic", "profiles", "Test"))
        os.makedirs(os.path.join(config, "basic", "scenes"))
        with open(os.path.join(config, "global.ini"), "w") as f:
            f.write("[General]\nFirstRun=true\nLastVersion=486539266\n"
                    "[Basic]\nProfile=Test\nProfileDir=Test\nSceneCollection=Test\nSceneCollectionFile=Test\n"
                    f"[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort={self.port}\n"
                    "AuthRequired=false\nAlertsEnabled=false\n")
        width, height = canvas
        output = ("[Output]\nMode=Simple\n[SimpleOutput]\n"
                  f"FilePath={self.recordings}\nRecFormat={record_format}\nRecEncoder={record_encoder}\n"
                  "RecQuality=Small\n")
        if advanced_record:
            output = ("[Output]\nMode=Advanced\n[AdvOut]\nRecType=FFmpeg\nFFOutputToFile=true\n"
                      f"FFFilePath={self.recordings}\n" + advanced_record)
        with open(os.path.join(config, "basic", "profiles", "Test", "basic.ini"), "w") as f:
            f.write("[General]\nName=Test\n"
                    f"[Video]\nBaseCX={width}\nBaseCY={height}\nOutputCX={width}\nOutputCY={height}\n"
                    f"FPSType=1\nFPSInt={fps}\nColorFormat={color_format}\nColorSpace={color_space}\n"
                    f"ColorRange={color_range}\n"
                    "[Audio]\nSampleRate=48000\nChannelSetup=Stereo\n" + output)
        with open(os.path.join(config, "basic", "scenes", "Test.json"), "w") as f:
            json.dump({"name": "Test", "current_scene": "Scene", "current_program_scene": "Scene",
                       "scene_order": [{"name": "Scene"}],
                       "sources": [{"id": "scene", "name": "Scene", "uuid": "5c7b0f3e-0000-4000-8000-000000000001",
                                    "settings": {"items": []}}]}, f)
        # Qt's runtime folder in the session's own home too, not the system's
        # temporary folder.
        runtime = os.path.join(self.home, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ, HOME=self.home, XDG_RUNTIME_DIR=runtime, LIBGL_ALWAYS_SOFTWARE="1")
        if module_dir != "installed":
            env.update(OBS_PLUGINS_PATH=module_dir, OBS_PLUGINS_DATA_PATH=data_dir)
        self.log_path = os.path.join(self.home, "obs.log")
        self.log_file = open(self.log_path, "w")
        self.process = subprocess.Popen(
            ["obs", "--multi", "--disable-missing-files-check", "--disable-updater",
             "--websocket_port", str(self.port), "--profile", "Test", "--collection", "Test"],
            env=env, stdout=self.log_file, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        self.ws = None
        self.next_id = 0
        deadline = time.monotonic() + 60
        while True:
            if self.process.poll() is not None:
                raise ObsError(f"OBS ended at start with {self.process.returncode}:\n{self.log()}")
            try:
                self.ws = websocket.create_connection(f"ws://127.0.0.1:{self.port}", timeout=60)
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise ObsError(f"obs-websocket did not open:\n{self.log()}")
                time.sleep(0.1)
        hello = json.loads(self.ws.recv())
        assert hello["op"] == 0, hello
        self.ws.send(json.dumps({"op": 1, "d": {"rpcVersion": 1}}))
        identified = json.loads(self.ws.recv())
        assert identified["op"] == 2, identified
        if not shown:
            self.hide()

    def log(self):
        self.log_file.flush()
        with open(self.log_path, errors="replace") as f:
            return f.read()

    def call(self, kind, data=None, ok=True):
        """Sends one request and returns its answer's data; with ok, an
        answer that is not a success raises."""
        self.next_id += 1
        request = {"op": 6, "d": {"requestType": kind, "requestId": str(self.next_id), "requestData": data or {}}}
        self.ws.send(json.dumps(request))
        while True:
            message = json.loads(self.ws.recv())
            if message["op"] == 7 and message["d"]["requestId"] == str(self.next_id):
                break
        status = message["d"]["requestStatus"]
        if ok and not status["result"]:
            raise ObsError(f"{kind} {json.dumps(data)}: {status}")
        return message["d"].get("responseData", {}) if status["result"] else status

    def screenshot(self, source, path):
        """OBS's own PNG of a source at its size, written to `path`."""
        answer = self.call("GetSourceScreenshot", {"sourceName": source, "imageFormat": "png"}, ok=False)
        if "imageData" not in answer:
            return answer
        data = answer["imageData"].split(",", 1)[1]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return None

    def main_windows(self, screen):
        """OBS's main window (its top-level windows named OBS ...)."""
        pid_atom = screen.intern_atom("_NET_WM_PID")

        def windows(window):
            try:
                children = window.query_tree().children
            except Exception:
                return  # gone meanwhile
            for child in children:
                yield child
                yield from windows(child)

        for window in windows(screen.screen().root):
            try:
                wm_class = window.get_wm_class()
                pid = window.get_full_property(pid_atom, X.AnyPropertyType)
                name = window.get_wm_name() or ""
            except Exception:
                continue
            if wm_class and "obs" in wm_class[1].lower() and pid and pid.value[0] == self.process.pid and \
                    name.startswith("OBS"):
                yield window

    def hide(self):
        """Takes OBS's main window off the screen, as minimising to a tray
        does where there is one: no preview drawn, nothing of it captured."""
        screen = display.Display()
        for window in self.main_windows(screen):
            window.unmap()
        screen.sync()
        screen.close()

    def quit(self, timeout=30):
        """Closes the main window as a user does; returns OBS's exit status."""
        if self.ws:
            self.ws.close()
        sent = False
        for _ in range(20):
            if self.process.poll() is not None:
                raise ObsError(f"OBS had ended with {self.process.returncode}:\n{self.log()[-4000:]}")
            screen = display.Display()
            delete = screen.intern_atom("WM_DELETE_WINDOW")
            protocols = screen.intern_atom("WM_PROTOCOLS")
            for window in self.main_windows(screen):
                event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                                     data=(32, [delete, X.CurrentTime, 0, 0, 0]))
                window.send_event(event)
                sent = True
            screen.flush()
            screen.close()
            if sent:
                break
            time.sleep(0.5)
        if not sent:
            self.process.kill()
            raise ObsError("OBS's main window was not found")
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise ObsError(f"OBS did not quit:\n{self.log()}")

    def close(self, keep=False):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log_file.close()
        if not keep:
            shutil.rmtree(self.home, ignore_errors=True)
