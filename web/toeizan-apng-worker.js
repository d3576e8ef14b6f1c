// Makes a run's animated PNG off the page's thread, with the replay tool
// itself (toeizan-apng.js, built from the same code as toeizan-replay), so
// that it is byte for byte the tool's --apng. Fetched only when asked.
'use strict';

self.onmessage = async (event) => {
  const text = event.data.text;
  let step = 'fetch';
  try {
    const bytes = async (name) => {
      const response = await fetch(name);
      if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
      return new Uint8Array(await response.arrayBuffer());
    };
    const [sheet, face] = await Promise.all([bytes('tz-grp.bmp'), bytes('toeizan-mincho.ttf')]);
    importScripts('toeizan-apng.js');
    const errors = [];
    const tool = await self.ToeizanReplay({
      print: () => {},
      printErr: (line) => {
        const m = /^progress (\d+)$/.exec(line);
        if (m) self.postMessage({ progress: Number(m[1]) });
        else errors.push(line);
      },
    });
    // Where the tool looks: beside the program, which has no folder here.
    step = 'write';
    tool.FS.writeFile('/tz-grp.bmp', sheet);
    tool.FS.writeFile('/toeizan-mincho.ttf', face);
    tool.FS.writeFile('/run.txt', text);
    let status;
    step = 'run';
    try {
      status = tool.callMain(['--script', '/run.txt', '--apng', '/run.png', '--progress']);
    } catch (exit) {
      status = exit && typeof exit.status === 'number' ? exit.status : 1;
    }
    // 4: the pictures are not the run's; the animation is still what played.
    if (status !== 0 && status !== 4) throw new Error(errors.join(' ') || 'status ' + status);
    step = 'read';
    if (!tool.FS.analyzePath('/run.png').exists) throw new Error(errors.join(' ') || 'no animation, status ' + status);
    // Made as a new file with the tool's own permissions, which this file
    // system holds against its reader.
    tool.FS.chmod('/run.png', 0o644);
    const png = tool.FS.readFile('/run.png');
    self.postMessage({ png }, [png.buffer]);
  } catch (error) {
    self.postMessage({ error: step + ': ' + String(error && error.message || error) });
  }
};
