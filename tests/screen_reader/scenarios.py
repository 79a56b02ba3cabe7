#!/usr/bin/python3
"""What a screen reader user hears, step by step: the program driven by keys under Orca, in the
session that ../shared/tools/screen-reader/session.sh starts (run with its session.env). Not a
CTest test: Orca is a tool of the developer's, not of the program.

For each key, it prints what Orca said (its "SPEECH OUTPUT" lines, its own echo of the key left
out), the delay from the key to the first of them, and how long they take to say (espeak-ng,
French, at its default rate, which is Orca's). At the end, the medians of each kind of step.

Usage: scenarios.py [--program DIR] [--log ORCA_DEBUG_FILE] [SCENARIO ...]
Scenarios: tabs-first, tabs, start, across-a-load, cross-a-large-photo, shortcuts, cut-picture, long-load,
points-during-a-load (all when none is named). DIR holds the program and formats.txt (default: build/).
"""
import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave
import re

SPEECH = re.compile(r"^(\d\d:\d\d:\d\d\.\d+) - SPEECH OUTPUT: '(.*)'\s*\{")


class Orca:
    def __init__(self, log):
        self.log = log

    def said_since(self, start):
        out = []
        with open(self.log, encoding='utf-8', errors='replace') as f:
            for line in f:
                m = SPEECH.match(line)
                if not m:
                    continue
                t = datetime.datetime.combine(start.date(),
                                              datetime.time.fromisoformat(m.group(1)))
                # Orca's echo of the key pressed ends with a space.
                if t >= start and not m.group(2).endswith(' '):
                    out.append((t, m.group(2)))
        return out

    def wait_quiet(self, start, quiet=1.5, most=12.0, silent=3.0):
        count, changed, began = -1, time.time(), time.time()
        while time.time() - began < most:
            said = self.said_since(start)
            if len(said) != count:
                count, changed = len(said), time.time()
            elif said and time.time() - changed > quiet:
                break
            elif not said and time.time() - began > silent:
                break
            time.sleep(0.1)
        return self.said_since(start)


_lengths = {}


def spoken_seconds(text):
    text = text.strip()
    if not text:
        return 0.0
    if text not in _lengths:
        with tempfile.NamedTemporaryFile(suffix='.wav') as sound:
            subprocess.run(['espeak-ng', '-v', 'fr', '-w', sound.name, text], check=True)
            with wave.open(sound.name) as w:
                _lengths[text] = w.getnframes() / w.getframerate()
    return _lengths[text]


class Session:
    def __init__(self, orca, program_dir, folder, args, results, scenario):
        self.orca, self.results, self.scenario = orca, results, scenario
        start = datetime.datetime.now()
        self.process = subprocess.Popen([os.path.join(folder, 'tiravel')] + args,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        said = orca.wait_quiet(start, quiet=2.5, most=30)
        self.record('start', '', start, said)

    def record(self, step, keys, start, said):
        texts = [s for _, s in said]
        first = (said[0][0] - start).total_seconds() * 1000 if said else None
        row = {'scenario': self.scenario, 'step': step, 'keys': keys,
               'first_ms': None if first is None else round(first),
               'length_s': round(sum(spoken_seconds(t) for t in texts), 2), 'said': texts}
        self.results.append(row)
        print(json.dumps(row, ensure_ascii=False), flush=True)

    def key(self, step, keys, settle=0.3, quiet=1.5, most=12.0):
        time.sleep(settle)
        start = datetime.datetime.now()
        subprocess.run(['xdotool', 'key', '--delay', '40'] + keys.split(), check=True)
        self.record(step, keys, start, self.orca.wait_quiet(start, quiet=quiet, most=most))

    def close(self):
        # The last key Orca sees before the next start is one it lets through, as a user's
        # Return in a terminal or a launcher is: Orca takes a window's activation that follows a
        # key it consumed itself (KP_Enter, Insert+KP_Enter) for a side effect of its own key
        # grab, and says nothing of the window.
        subprocess.run(['xdotool', 'key', 'shift'], check=True)
        time.sleep(0.3)
        self.process.terminate()
        self.process.wait()


def ppm(path, width, height):
    # Columns in shades of grey, rows in shades of green: every pixel is not alike.
    with open(path, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (width, height))
        columns = [(x * 255 // max(1, width - 1)) for x in range(width)]
        for y in range(height):
            green = (y * 255 // max(1, height - 1))
            f.write(bytes(v for x in columns for v in (x, green, 128))
                    if y % 64 == 0 or width <= 2000 else row)
            if y % 64 == 0 or width <= 2000:
                row = bytes(v for x in columns for v in (x, green, 128))


def noise_ppm(path, width, height):
    # Every pixel drawn at random: JPEG cannot compress it, so its decode takes seconds.
    with open(path, 'wb') as f:
        f.write(b'P6 %d %d 255\n' % (width, height))
        for y in range(0, height, 500):
            f.write(os.urandom(width * 3 * min(500, height - y)))


def jpeg(path, width, height, *options, noise=False):
    with tempfile.NamedTemporaryFile(suffix='.ppm') as raw:
        (noise_ppm if noise else ppm)(raw.name, width, height)
        with open(path, 'wb') as out:
            subprocess.run(['cjpeg', '-quality', '85', *options, raw.name], stdout=out, check=True)


def program_folder(program_dir, scenarios):
    folder = tempfile.mkdtemp(prefix='tiravel-orca-')
    for name in ('tiravel', 'tiravel-decoder', 'formats.txt'):
        if os.path.exists(os.path.join(program_dir, name)):
            shutil.copy(os.path.join(program_dir, name), folder)
    jpeg(os.path.join(folder, 'abime.jpg'), 300, 200)
    jpeg(os.path.join(folder, 'jardin.jpg'), 640, 480)
    whole = os.path.join(folder, 'photo.jpg')
    jpeg(whole, 640, 480)
    with open(whole, 'rb') as f:
        data = f.read()
    with open(os.path.join(folder, 'coupe.jpg'), 'wb') as f:
        f.write(data[:len(data) * 3 // 5])
    if 'long-load' in scenarios or 'points-during-a-load' in scenarios:
        # Long enough to be told, and to be told how far it has come: some 6 s here.
        jpeg(os.path.join(folder, 'enorme.jpg'), 12000, 9000, '-progressive', noise=True)
    return folder


def large_photo(folder):
    name = 'grand.jpg'
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        jpeg(path, 8000, 5000)
    return name


def tab_round(s, rounds=3):
    order = ['list', 'chooser', 'chooser', 'result', 'button', 'result', 'picture']
    for _ in range(rounds):
        for step in order:
            s.key('Tab to ' + step, 'Tab')


# Through the controls, the cursor not used yet and no measurement.
def tabs_first(s):
    tab_round(s, 2)


# A measurement by keys, then through the controls.
def tabs(s):
    s.key('first point', 'space')
    s.key('cursor', 'shift+Right shift+Right shift+Right')
    s.key('vertex', 'space')
    s.key('cursor', 'shift+Up shift+Up shift+Up')
    s.key('both results', 'space')
    tab_round(s)


def across_a_load(s):
    s.key('first point', 'space')
    s.key('to the list', 'alt+i')
    s.key('load the first name', 'Down', quiet=2.0)
    s.key('back to the picture', 'alt+p')
    s.key('where am I', 'KP_Enter')
    s.key('vertex', 'space')
    s.key('cursor', 'shift+Right shift+Right')
    s.key('second point', 'space')


# At 100 %, where a view holds a part of the picture: by views, then to each edge. Zoomed to fit,
# where the view holds all of it: an arrow moves more than a picture pixel.
def cross_a_large_photo(s):
    s.key('to the picture', 'alt+p')
    for i in range(2):
        s.key('Page Down', 'Next')
    s.key('Ctrl+Page Down', 'ctrl+Next')
    s.key('Ctrl+End', 'ctrl+End')
    s.key('End', 'End')
    s.key('Ctrl+Page Up', 'ctrl+Prior')
    s.key('Ctrl+Home', 'ctrl+Home')
    s.key('Home', 'Home')
    s.key('zoom to fit', 'ctrl+9', quiet=1.0)
    s.key('Right, zoomed to fit', 'Right')
    s.key('Page Down, zoomed to fit', 'Next')
    s.key('first point', 'space')


def shortcuts(s):
    s.key('window title', 'Insert+KP_Enter')
    for keys, control in (('alt+f', 'format chooser'), ('alt+i', 'file list'),
                          ('alt+u', 'unit chooser'), ('alt+s', 'salient result'),
                          ('alt+r', 're-entrant result'), ('alt+p', 'picture')):
        s.key(keys + ', ' + control, keys)
        s.key('where am I, ' + control, 'KP_Enter')
    s.key('alt+f, format chooser', 'alt+f')
    s.key('first Down', 'Down')
    s.key('list opened', 'alt+Down')
    s.key('list closed', 'Escape')


# The list reads abime.jpg, coupe.jpg (cut), enorme.jpg (12000 x 9000, progressive, slow to
# decode; with long-load), grand.jpg (8000 x 5000; after cross-a-large-photo), jardin.jpg,
# photo.jpg; each Down loads the next.
def cut_picture(s):
    s.key('to the list', 'alt+i')
    s.key('abime.jpg', 'Down', quiet=2.0)
    s.key('coupe.jpg, cut', 'Down', quiet=2.0)
    s.key('back to the picture', 'alt+p')
    s.key('where am I', 'KP_Enter')


def long_load(s):
    s.key('to the list', 'alt+i')
    s.key('abime.jpg', 'Down', quiet=2.0)
    s.key('coupe.jpg', 'Down', quiet=2.0)
    s.key('enorme.jpg, long', 'Down', quiet=7.0, most=60)
    s.key('back to the picture', 'alt+p')


# Points placed while enorme.jpg loads stay on the picture shown, and are said so.
def points_during_a_load(s):
    s.key('to the list', 'alt+i')
    s.key('abime.jpg', 'Down', quiet=2.0)
    s.key('coupe.jpg', 'Down', quiet=2.0)
    s.key('enorme.jpg, long', 'Down', quiet=0.8)
    s.key('back to the picture', 'alt+p', quiet=0.8)
    s.key('first point, loading', 'space', quiet=0.8)
    s.key('where am I, loading', 'KP_Enter', quiet=0.8)
    s.key('vertex, loading', 'space', quiet=7.0, most=60)


SCENARIOS = {
    'tabs-first': (tabs_first, lambda folder: []),
    'tabs': (tabs, lambda folder: []),
    'start': (lambda s: None, lambda folder: [os.path.join(folder, 'photo.jpg')]),
    'across-a-load': (across_a_load, lambda folder: []),
    'cross-a-large-photo': (cross_a_large_photo,
                            lambda folder: [os.path.join(folder, large_photo(folder))]),
    'shortcuts': (shortcuts, lambda folder: []),
    'cut-picture': (cut_picture, lambda folder: []),
    'long-load': (long_load, lambda folder: []),
    'points-during-a-load': (points_during_a_load, lambda folder: []),
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--program', default='build')
    parser.add_argument('--log', default=os.path.join(
        os.environ.get('LISTEN_DIR', '/tmp/screen-reader'), 'out', 'orca-debug.out'))
    parser.add_argument('scenarios', nargs='*')
    options = parser.parse_args()
    orca = Orca(options.log)
    chosen = options.scenarios or list(SCENARIOS)
    folder = program_folder(options.program, chosen)
    results = []
    try:
        for name in chosen:
            steps, arguments = SCENARIOS[name]
            session = Session(orca, options.program, folder, arguments(folder), results, name)
            try:
                steps(session)
            finally:
                session.close()
            time.sleep(1)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print('--- medians: key to first speech (ms), spoken length (s)')
    for scenario, step in sorted({(r['scenario'], r['step']) for r in results}):
        rows = [r for r in results if r['scenario'] == scenario and r['step'] == step]
        firsts = [r['first_ms'] for r in rows if r['first_ms'] is not None]
        first = f"{statistics.median(firsts):.0f} ms" if firsts else 'silent'
        print(f"{scenario:20s} {step:28s} n={len(rows)} first={first} "
              f"length={statistics.median([r['length_s'] for r in rows]):.1f} s")


if __name__ == '__main__':
    sys.exit(main())
