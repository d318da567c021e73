// Save files kept in the browser's persistent storage. The samples write their saves under the
// program's directory (Data/Scenes/...) as on the desktop; this keeps a copy of every file written
// there during the run in an IndexedDB-backed folder and puts the copies back before the next run,
// so a scene saved with F5 loads with F7 after a reload.
window.KeloSaves = (function () {
  'use strict';
  const STORE = '/persist';
  const WATCHED = '/Data';
  let startTime = Infinity;
  let timer = null;
  const restored = [];

  function files(FS, dir, list) {
    for (const name of FS.readdir(dir)) {
      if (name === '.' || name === '..') continue;
      const full = dir + '/' + name;
      const stat = FS.stat(full);
      if (FS.isDir(stat.mode)) files(FS, full, list);
      else list.push({path: full, mtime: stat.mtime.getTime()});
    }
    return list;
  }

  function copy(FS, from, to) {
    FS.mkdirTree(to.substring(0, to.lastIndexOf('/')));
    FS.writeFile(to, FS.readFile(from));
  }

  return {
    restored: restored,
    // Before the run: mount the store, load it from IndexedDB, copy its files into place.
    restore(Module) {
      const FS = Module.FS;
      FS.mkdir(STORE);
      FS.mount(Module.IDBFS, {}, STORE);
      Module.addRunDependency('kelo-saves');
      FS.syncfs(true, (err) => {
        if (err) console.warn('saved files could not be read: ' + err);
        else {
          for (const f of files(FS, STORE, [])) {
            copy(FS, f.path, f.path.substring(STORE.length));
            restored.push(f.path.substring(STORE.length));
          }
        }
        startTime = Date.now();
        Module.removeRunDependency('kelo-saves');
      });
      timer = setInterval(() => this.store(Module), 2000);
      window.addEventListener('pagehide', () => this.store(Module));
    },
    // Copies the files written since the start into the store and writes it to IndexedDB.
    store(Module, done) {
      const FS = Module.FS;
      let changed = 0;
      try {
        for (const f of files(FS, WATCHED, [])) {
          if (f.mtime < startTime) continue;
          const target = STORE + f.path;
          let same = false;
          try {
            same = FS.stat(target).mtime.getTime() >= f.mtime;
          } catch (e) {}
          if (!same) {
            copy(FS, f.path, target);
            ++changed;
          }
        }
      } catch (e) {
        console.warn('saved files could not be stored: ' + e);
      }
      if (!changed) {
        if (done) done();
        return;
      }
      FS.syncfs(false, (err) => {
        if (err) console.warn('saved files could not be written: ' + err);
        if (done) done();
      });
    },
    stop() {
      if (timer) clearInterval(timer);
      timer = null;
    },
  };
})();
