"""A notification service for the desktop tests: owns org.freedesktop.Notifications on the
session bus it runs on (the test's own), writes one line per call to
LOG ("Notify <replaces_id> <app_name>|<summary>|<body>|expire <timeout>", "Close <id>"), and runs COMMAND once
the name is its own; it ends when COMMAND ends, with COMMAND's exit status.

With --click-action before LOG it says that it shows actions (GetCapabilities), logs a
notification's actions ("actions <key>|<label>...") and clicks the first action of the
first notification that has one (the ActionInvoked signal, a moment after the call).

Usage: /usr/bin/python3 notification_standin.py [--click-action] LOG COMMAND...
"""
import subprocess
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.freedesktop.Notifications"


class Notifications(dbus.service.Object):
    def __init__(self, bus, log, click):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.last = 0
        self.click = click
        self.shows_actions = click

    def write(self, line):
        with open(self.log, "a") as out:
            out.write(line + "\n")

    @dbus.service.method(NAME, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.write("Notify %d %s|%s|%s|expire %d" % (replaces_id, app_name, summary, body, timeout))
        self.last = replaces_id if replaces_id else self.last + 1
        if actions:
            self.write("actions " + "|".join(str(a) for a in actions))
        if self.click and actions:
            self.click = False
            shown, key = self.last, str(actions[0])
            GLib.timeout_add(100, lambda: self.ActionInvoked(shown, key) and False)
        return self.last

    @dbus.service.signal(NAME, signature="us")
    def ActionInvoked(self, id, action_key):
        self.write("ActionInvoked %d %s" % (id, action_key))

    @dbus.service.method(NAME, in_signature="u")
    def CloseNotification(self, id):
        self.write("Close %d" % id)

    @dbus.service.method(NAME, out_signature="as")
    def GetCapabilities(self):
        return ["body", "actions"] if self.shows_actions else ["body"]

    @dbus.service.method(NAME, out_signature="ssss")
    def GetServerInformation(self):
        return ("notification-standin", "snapdeck tests", "1", "1.2")


def main():
    args = sys.argv[1:]
    click = args[:1] == ["--click-action"]
    if click:
        args = args[1:]
    log, command = args[0], args[1:]
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    service = Notifications(bus, log, click)
    child = subprocess.Popen(command)
    loop = GLib.MainLoop()

    def check():
        if child.poll() is None:
            return True
        loop.quit()
        return False

    GLib.timeout_add(50, check)
    loop.run()
    del name, service
    sys.exit(child.returncode)


main()
