#!/usr/bin/python3
"""A stand-in for the desktop portal, for the tests of our portal clients.

It is not a portal: it speaks only the documented client side of the Screenshot and
GlobalShortcuts interfaces (Request handles below /org/freedesktop/portal/desktop/request,
the Response signal, sessions, the Activated signal) on a private session bus, and the test
steers it through a control object. A real portal backend cannot run headless here.

Start it inside `dbus-run-session`; it prints the bus address on its first line once its names
are taken, and exits when its standard input closes (the test that started it has gone).
Usage: portal_standin.py --offer screenshot,shortcuts --folder DIR
"""

import argparse
import os
import sys
import time
import urllib.parse

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib
from PIL import Image

PORTAL = "org.freedesktop.portal.Desktop"
PORTAL_PATH = "/org/freedesktop/portal/desktop"
SCREENSHOT = "org.freedesktop.portal.Screenshot"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REQUEST = "org.freedesktop.portal.Request"
SESSION = "org.freedesktop.portal.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"
REGISTRY = "org.freedesktop.host.portal.Registry"
CONTROL = "org.snapdeck.PortalStandIn"
CONTROL_PATH = "/org/snapdeck/PortalStandIn"


def pattern(kind, x, y):
    """The test picture; the C++ test computes the same values."""
    r = (x * 7 + y * 3) & 255
    g = (x * 13 + y * 5 + 40) & 255
    b = (x * 3 + y * 11 + 90) & 255
    if kind == "gray":
        return (x * 9 + y * 4) & 255
    if kind == "rgba":
        return (r, g, b, (x + y * 2) & 255)
    return (r, g, b)


def make_picture(kind, width, height, path):
    mode = {"rgb": "RGB", "rgba": "RGBA", "gray": "L"}[kind]
    image = Image.new(mode, (width, height))
    image.putdata([pattern(kind, x, y) for y in range(height) for x in range(width)])
    image.save(path, "PNG")


def sender_path(folder, sender, token):
    return "%s/%s/%s/%s" % (PORTAL_PATH, folder, sender.lstrip(":").replace(".", "_"), token)


def vardict(values):
    return dbus.Dictionary(values, signature="sv")


class Exported(dbus.service.Object):
    """An object the stand-in makes for a client: a request or a session."""

    def __init__(self, standin, path):
        super().__init__(standin.bus, path)
        self.standin = standin
        self.path = path


class Request(Exported):
    closed = False

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        self.closed = True
        self.standin.log("Close " + self.path)
        self.remove_from_connection()

    @dbus.service.signal(REQUEST, signature="ua{sv}")
    def Response(self, code, results):
        pass

    def answer(self, code, results):
        if self.closed:
            return
        self.Response(dbus.UInt32(code), vardict(results))
        self.remove_from_connection()


class Session(Exported):
    bound = False

    @dbus.service.method(SESSION, in_signature="", out_signature="")
    def Close(self):
        self.standin.log("Session.Close " + self.path)
        self.standin.sessions.remove(self)
        self.remove_from_connection()

    @dbus.service.signal(SESSION, signature="a{sv}")
    def Closed(self, details):
        pass


class StandIn(dbus.service.Object):
    """The portal object and the test's control object, on one connection."""

    SUPPORTS_MULTIPLE_OBJECT_PATHS = True

    def __init__(self, bus, offers, folder):
        super().__init__(bus, PORTAL_PATH)
        self.bus = bus
        self.offers = offers
        self.folder = folder
        self.calls = []
        self.sessions = []
        self.screenshot_mode = ("picture", "rgb", 8, 6)
        self.shortcuts_mode = "bind-all"
        self.legacy_handles = False
        self.held = []  # requests waiting for the control's Answer
        self.registered = set()  # connections that registered an application id
        self.callers = set()  # connections that made a portal call
        self.count = 0

    def log(self, text):
        self.calls.append(text)

    def offered(self, interface):
        if interface not in self.offers:
            raise dbus.exceptions.DBusException(
                "no such interface " + interface, name="org.freedesktop.DBus.Error.UnknownMethod")

    def new_request(self, sender, options):
        self.callers.add(sender)
        token = str(options.get("handle_token", ""))
        self.count += 1
        if self.legacy_handles or not token:
            path = "%s/request/legacy/r%d" % (PORTAL_PATH, self.count)
        else:
            path = sender_path("request", sender, token)
        return Request(self, path)

    def finish(self, request, code, results, reply):
        """Answers a request: the Response goes out before the method's reply, as a portal
        may send it; a client that listens only after the reply misses it."""
        if self.legacy_handles:
            reply(dbus.ObjectPath(request.path))
            self.held.append((request, code, results))
            return
        request.answer(code, results)
        reply(dbus.ObjectPath(request.path))

    def ends_badly(self, mode, request, reply):
        """The endings every request can have: "silent" (a handle, never a Response), "refuse"
        (response 1, the user said no), "fail" (response 2); whether Mode was one of them."""
        if mode == "silent":
            reply(dbus.ObjectPath(request.path))
            return True
        if mode in ("refuse", "fail"):
            self.finish(request, 1 if mode == "refuse" else 2, {}, reply)
            return True
        return False

    # org.freedesktop.host.portal.Registry: once a connection, before any portal call

    @dbus.service.method(REGISTRY, in_signature="sa{sv}", out_signature="",
                         sender_keyword="sender")
    def Register(self, app_id, options, sender=None):
        if sender in self.registered or sender in self.callers:
            raise dbus.exceptions.DBusException(
                "already registered or too late", name="org.freedesktop.portal.Error.Failed")
        self.registered.add(sender)
        self.log("Register " + str(app_id))

    # org.freedesktop.DBus.Properties

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        self.offered(interface)
        if name != "version":
            raise dbus.exceptions.DBusException(
                "no property " + name, name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.UInt32(2 if interface == SCREENSHOT else 1)

    # org.freedesktop.portal.Screenshot

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def Screenshot(self, parent_window, options, sender=None, reply=None, error=None):
        self.offered(SCREENSHOT)
        token = str(options.get("handle_token", ""))
        self.log("Screenshot parent=%r interactive=%s token=%s" % (
            str(parent_window), bool(options.get("interactive", True)), token))
        mode, kind, width, height = self.screenshot_mode
        if mode == "hang":
            return  # neither a reply nor a Response, ever
        request = self.new_request(sender, options)
        if self.ends_badly(mode, request, reply):
            return
        if mode == "no-uri":
            return self.finish(request, 0, {}, reply)
        if mode == "not-local":
            return self.finish(request, 0, {"uri": "https://example.org/shot.png"}, reply)
        if mode == "uri":
            return self.finish(request, 0, {"uri": kind}, reply)
        path = os.path.join(self.folder, "Bildschirmfoto %d \u00fc.png" % self.count)
        if mode == "not-image":
            with open(path, "w") as f:
                f.write("not a picture\n")
        else:
            make_picture(kind, width, height, path)
        if mode == "stale":
            hour_ago = time.time() - 3600
            os.utime(path, (hour_ago, hour_ago))
        uri = "file://" + urllib.parse.quote(path)
        self.finish(request, 0, {"uri": uri}, reply)

    # org.freedesktop.portal.GlobalShortcuts

    @dbus.service.method(SHORTCUTS, in_signature="a{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def CreateSession(self, options, sender=None, reply=None, error=None):
        self.offered(SHORTCUTS)
        token = str(options.get("session_handle_token", ""))
        self.log("CreateSession")
        request = self.new_request(sender, options)
        if self.shortcuts_mode == "create-refuse":
            return self.finish(request, 1, {}, reply)
        session = Session(self, sender_path("session", sender, token))
        self.sessions.append(session)
        # The handle is documented as a string.
        self.finish(request, 0, {"session_handle": dbus.String(session.path)}, reply)

    @dbus.service.method(SHORTCUTS, in_signature="oa(sa{sv})sa{sv}", out_signature="o",
                         sender_keyword="sender", async_callbacks=("reply", "error"))
    def BindShortcuts(self, session_handle, shortcuts, parent_window, options, sender=None,
                      reply=None, error=None):
        self.offered(SHORTCUTS)
        session = next((s for s in self.sessions if s.path == str(session_handle)), None)
        if session is None or session.bound:
            error(dbus.exceptions.DBusException(
                "bad session", name="org.freedesktop.DBus.Error.InvalidArgs"))
            return
        session.bound = True
        for shortcut_id, properties in shortcuts:
            self.log("Bind %s %s trigger=%s" % (str(session_handle), str(shortcut_id),
                                                str(properties.get("preferred_trigger", ""))))
        request = self.new_request(sender, options)
        mode = self.shortcuts_mode
        if self.ends_badly(mode, request, reply):
            return
        bound = dbus.Array([], signature="(sa{sv})")
        if mode == "bind-all":
            for shortcut_id, properties in shortcuts:
                bound.append(dbus.Struct((shortcut_id, vardict({
                    "description": properties.get("description", ""),
                    "trigger_description": properties.get("preferred_trigger", "")})),
                    signature="sa{sv}"))
        self.finish(request, 0, {"shortcuts": bound}, reply)

    @dbus.service.signal(SHORTCUTS, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    # The test's controls

    @dbus.service.method(CONTROL, in_signature="ssii", out_signature="")
    def SetScreenshot(self, mode, kind, width, height):
        self.screenshot_mode = (str(mode), str(kind), int(width), int(height))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetShortcuts(self, mode):
        self.shortcuts_mode = str(mode)

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def SetLegacyHandles(self, legacy):
        self.legacy_handles = bool(legacy)

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def Answer(self):
        held, self.held = self.held, []
        for request, code, results in held:
            request.answer(code, results)

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Calls(self):
        return dbus.Array(self.calls, signature="s")

    @dbus.service.method(CONTROL, in_signature="", out_signature="as")
    def Sessions(self):
        return dbus.Array([s.path for s in self.sessions], signature="s")

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Activate(self, session_path, shortcut_id):
        """Activated for the session (the newest one when empty)."""
        if not session_path:
            session_path = self.sessions[-1].path if self.sessions else "/"
        self.Activated(dbus.ObjectPath(session_path), shortcut_id,
                       dbus.UInt64(int(time.monotonic() * 1000)), vardict({}))

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def CloseNewestSession(self):
        """The portal's end of the newest session: its Closed signal."""
        session = self.sessions.pop()
        session.Closed(vardict({}))
        session.remove_from_connection()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--offer", default="screenshot,shortcuts")
    parser.add_argument("--folder", required=True)
    args = parser.parse_args()
    names = {"screenshot": SCREENSHOT, "shortcuts": SHORTCUTS}
    offers = {names[o] for o in args.offer.split(",") if o}

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    standin = StandIn(bus, offers, args.folder)
    standin.add_to_connection(bus, CONTROL_PATH)
    keep = [dbus.service.BusName(CONTROL, bus)]
    if offers:
        keep.append(dbus.service.BusName(PORTAL, bus))

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP | GLib.IO_ERR,
                      lambda *unused: loop.quit() or False)
    print(os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
    loop.run()
    del keep


if __name__ == "__main__":
    main()
