#!/usr/bin/python3
"""The program as a screen reader and a keyboard user meet it.

Walks the running program's accessible tree over AT-SPI and prints it, checks each control's
role and name, presses a button through its accessible action, and drives the keyboard paths
with real key presses (xdotool). Prints one line per check; exits 1 when any fails.
Arguments: the folder where the xdg-open stand-in writes what it was asked to open.
"""
import os
import subprocess
import sys
import time
import urllib.parse

import pyatspi

opened_log = sys.argv[1]
results = []


def check(name, ok, detail=""):
    results.append(ok)
    print(("ok   " if ok else "FAIL ") + name + ("" if ok or not detail else ": " + str(detail)), flush=True)


def wait_until(condition, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        try:
            if condition():
                return True
        except Exception:
            pass
        time.sleep(0.05)
    return False


def find_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "lexavo":
            return app
    return None


def descendants(acc):
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None):
    for acc in descendants(root):
        if acc.getRoleName() == role and (name is None or acc.name == name):
            return acc
    return None


def print_tree(acc, depth=0):
    extra = ""
    if "Value" in pyatspi.listInterfaces(acc):
        v = acc.queryValue()
        extra = f" value={v.currentValue:g} ({v.minimumValue:g}..{v.maximumValue:g})"
    relations = [f"{r.getRelationType().value_nick}→'{r.getTarget(0).name}'"
                 for r in acc.getRelationSet() if r.getNTargets()]
    print("  " * depth + f"[{acc.getRoleName()}] '{acc.name}'" + (f" — {acc.description}" if acc.description else "")
          + extra + (" " + " ".join(relations) if relations else ""))
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None and child.getRoleName() != "list item":
            print_tree(child, depth + 1)


def focused(root):
    for acc in descendants(root):
        if acc.getState().contains(pyatspi.STATE_FOCUSED):
            return acc
    return None


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)
    time.sleep(0.15)


def opened():
    try:
        with open(os.path.join(opened_log, "opened"), encoding="utf-8") as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


app = None
wait_until(lambda: find_app() is not None and find(find_app(), "push button", "播放") is not None, 20)
app = find_app()
if app is None:
    print("FAIL the program is not on the accessibility bus")
    sys.exit(1)

print("== accessible tree ==")
print_tree(app)
print("== checks ==")

combo = find(app, "combo box")
label = find(app, "label", "语音包：")
labelled_by = [r.getTarget(0).name for r in combo.getRelationSet()
               if r.getRelationType() == pyatspi.RELATION_LABELLED_BY] if combo else []
check("the voice list is a combo box labelled by 语音包：", combo is not None and labelled_by == ["语音包："], labelled_by)
check("the label is the label for the voice list", label is not None and any(
    r.getRelationType() == pyatspi.RELATION_LABEL_FOR for r in label.getRelationSet()))
slider = find(app, "slider", "语速")
check("the slider is named 语速", slider is not None)
value = slider.queryValue() if slider else None
check("the slider tells its value and range", value is not None and (value.currentValue, value.minimumValue,
      value.maximumValue) == (0, -100, 100), value and (value.currentValue, value.minimumValue, value.maximumValue))
for name, keys in (("播放", "Ctrl+Enter"), ("生成音频", "Ctrl+S"), ("使用说明", "F1")):
    button = find(app, "push button", name)
    check(f"the button {name} is named and its description gives {keys}",
          button is not None and keys in button.description, button and button.description)
check("the text box is named 文字", find(app, "text", "文字") is not None)
status = find(app, "label", "状态")
check("the status line is named 状态", status is not None)

# A button pressed through its accessible action.
play = find(app, "push button", "播放")
actions = play.queryAction()
press = [i for i in range(actions.nActions) if actions.getName(i) == "Press"]
actions.doAction(press[0])
check("pressing 播放 through its action starts reading", wait_until(lambda: play.name == "停止"), play.name)
actions.doAction(press[0])
check("pressing it again stops", wait_until(lambda: play.name == "播放"), play.name)

# The keyboard, with real key presses. The window gets the X focus first.
window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^LexavoV1.0$"], capture_output=True,
                        text=True).stdout.split()
subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=True)
combo.queryComponent().grabFocus()
check("the voice list takes the focus", wait_until(lambda: focused(app) == combo), focused(app))
order = []
for _ in range(5):
    key("Tab")
    f = focused(app)
    order.append(f"{f.getRoleName()} {f.name}" if f else "nothing")
check("Tab goes in reading order", order == ["slider 语速", "push button 播放", "push button 生成音频", "push button 使用说明", "text 文字"], order)

rate_label = find(app, "label", "语速0")
slider.queryComponent().grabFocus()
wait_until(lambda: focused(app) == slider)
steps = []
for k in ("Right", "Right", "Left", "Page_Up", "End", "Home", "Page_Down"):
    key(k)
    steps.append((int(slider.queryValue().currentValue), rate_label.name))
check("arrows, Page Up/Down, Home and End move the slider, and the label follows each move",
      steps == [(1, "语速1"), (2, "语速2"), (1, "语速1"), (11, "语速11"), (100, "语速100"), (-100, "语速-100"),
                (-100, "语速-100")], steps)
slider.queryValue().currentValue = 0
check("the slider's value can be set through its accessible value", wait_until(lambda: rate_label.name == "语速0"),
      rate_label.name)

play.queryComponent().grabFocus()
wait_until(lambda: focused(app) == play)
key("Return")
check("Enter presses the focused button", wait_until(lambda: play.name == "停止"), play.name)
key("space")
check("Space presses it too", wait_until(lambda: play.name == "播放"), play.name)

text = find(app, "text", "文字")
text.queryComponent().grabFocus()
wait_until(lambda: focused(app) == text)
key("ctrl+Return")
check("Ctrl+Enter in the text box plays", wait_until(lambda: play.name == "停止"), play.name)
key("Escape")
check("Escape stops", wait_until(lambda: play.name == "播放"), play.name)
key("Escape")
time.sleep(0.5)
check("Escape does not start a reading", play.name == "播放", play.name)

key("F1")
check("F1 opens the usage notes",
      wait_until(lambda: any(urllib.parse.unquote(p).endswith("/使用说明.txt") for p in opened())), opened())

key("ctrl+s")
wait_until(lambda: find(find_app(), "push button", "OK") is not None or find(find_app(), "push button", "确定") is not None, 30)
box_text = [a.name for a in descendants(find_app()) if a.getRoleName() == "label" and a.name == "生成成功"]
check("Ctrl+S generates a wave file", box_text == ["生成成功"], box_text)
ok_button = find(find_app(), "push button", "OK") or find(find_app(), "push button", "确定")
if ok_button is not None:
    ok_button.queryAction().doAction(0)
check("the status line's description is the new status",
      wait_until(lambda: find(find_app(), "label", "状态").description.startswith("生成成功：")),
      find(find_app(), "label", "状态").description)

failed = results.count(False)
print(f"{len(results) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
