#!/usr/bin/env python3
"""The running update dialog as a screen reader finds it, through the accessibility bus (AT-SPI).

Run by atspi-dialog-check.sh, which has started the dialog, a simulated unit that hangs in the
middle of the splash screen, and the session and accessibility buses. Each step waits, bounded,
for what it looks for, and a failure says what the tree held instead.

    atspi_dialog.py SIM_PID
"""

import os
import signal
import sys
import time

import pyatspi

APP_NAME = "LumoUpdate100"
WAIT = 40  # seconds any one step may take; the unit's silence is given up after 11


def fail(message, node=None):
    print("atspi-dialog-check: FAILED: " + message, file=sys.stderr)
    if node is not None:
        print("-- the tree:", file=sys.stderr)
        dump(node, 1)
    sys.exit(1)


def dump(node, depth):
    try:
        role = node.getRoleName()
        name = node.name
        states = [pyatspi.stateToString(s) for s in node.getState().getStates()]
    except Exception:  # a node that went while it was read
        return
    print("  " * depth + "%s %r %s" % (role, name, " ".join(states)), file=sys.stderr)
    for child in node:
        if child is not None:
            dump(child, depth + 1)


def walk(node):
    if node is None:
        return
    yield node
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        yield from walk(child)


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APP_NAME:
            return app
    return None


def wait_for(what, find):
    """Calls find until it gives something, for WAIT seconds."""
    deadline = time.monotonic() + WAIT
    last = None
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changed under the walk: look again
            found = None
        if found:
            return found
        last = application()
        time.sleep(0.2)
    fail("no " + what, last)


def windows(app):
    return [w for w in app if w is not None]


def labels(window):
    return [n.name for n in walk(window) if n.getRole() == pyatspi.ROLE_LABEL]


def dialog_window(app):
    for window in windows(app):
        if window.name.startswith("Vantor Plus Display Update - Version:"):
            return window
    return None


def box_window(app, caption):
    """A message box: a window over the dialog with that caption and an OK button."""
    for window in windows(app):
        if window.name == caption and any(
            n.getRole() == pyatspi.ROLE_PUSH_BUTTON and n.name == "OK" for n in walk(window)
        ):
            return window
    return None


def status_text(app):
    window = dialog_window(app)
    if window is None:
        return None
    texts = [t for t in labels(window) if "\n" in t]
    return texts[0] if texts else None


def press(window, button_name):
    for node in walk(window):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == button_name:
            node.queryAction().doAction(0)
            return
    fail("no button " + button_name, window)


def main():
    sim_pid = int(sys.argv[1])
    app = wait_for("dialog on the accessibility bus", application)
    dialog = wait_for("update dialog window", lambda: dialog_window(app))

    logo = [n for n in walk(dialog) if n.name == "Vantor Plus Display Update logo"]
    if not logo or not logo[0].description:
        fail("the logo has no name and description", dialog)

    press(dialog, "Go!")

    # The unit hangs part-way through the splash screen: within two seconds of its silence the
    # status says so and counts, and says when it is given up.
    waiting = wait_for(
        "wait for the unit in the status",
        lambda: (status_text(app) or "").find("Waiting for the display unit to answer: ") >= 0
        and status_text(app),
    )
    if "(it is given up after 11 s)" not in waiting:
        fail("the wait does not say its bound: %r" % waiting)

    bars = [n for n in walk(dialog) if n.getRole() == pyatspi.ROLE_PROGRESS_BAR]
    if len(bars) != 1:
        fail("not one progress bar", dialog)
    bar = bars[0]
    value = bar.queryValue()
    states = bar.getState()
    if not bar.name:
        fail("the progress bar has no name", dialog)
    if value.maximumValue != 100 or not 0 < value.currentValue < 100:
        fail("the bar is not a percentage: %s of %s" % (value.currentValue, value.maximumValue))
    if states.contains(pyatspi.STATE_EDITABLE):
        fail("the progress bar is editable", dialog)
    if not states.contains(pyatspi.STATE_FOCUSED):
        focused = [n.name for n in walk(dialog) if n.getState().contains(pyatspi.STATE_FOCUSED)]
        fail("the keyboard focus is not on the bar but on %r" % focused, dialog)

    # The box says the fixed text, and under it the cause and what to do.
    box = wait_for("chunk-failure box", lambda: box_window(app, "Vantor Plus Display Update"))
    shown = "\n".join(labels(box))
    for expected in (
        "but failed trying to write the next 992 chunk",
        "The display unit stopped answering while the splash screen was written.",
        "Check the USB cable and the power, then press Go! to update it again.",
    ):
        if expected not in shown:
            fail("the box does not say %r" % expected, box)
    press(box, "OK")
    note = "The display unit now holds an incomplete update\nand must be updated again."
    wait_for("incomplete note at rest", lambda: note in (status_text(app) or ""))

    # The unit goes away: the next attempt cannot reach it, and says why once; the note stays.
    os.kill(sim_pid, signal.SIGTERM)
    press(dialog, "Go!")
    box = wait_for("no-connection box", lambda: box_window(app, "Error"))
    shown = "\n".join(labels(box))
    if "No display unit was found on USB." not in shown or shown.count("cable") != 1:
        fail("the no-connection box does not say its cause once: %r" % shown, box)
    press(box, "OK")
    wait_for(
        "incomplete note after an attempt that did not reach the unit",
        lambda: (status_text(app) or "").startswith("\n\nConnect your Machine")
        and note in status_text(app),
    )
    print("atspi-dialog-check: passed")


if __name__ == "__main__":
    main()
