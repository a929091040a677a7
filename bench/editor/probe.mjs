// The benchmark's in-page probe, installed into the running program by
// WebDriver. It measures on the page's main thread:
// - opening a page: time from the click on its sidebar entry to the frame
//   that first shows its blocks, the end of progressive mounting, and the
//   main thread's longest stall meanwhile, seen as gaps between animation
//   frames and between the ticks of a short timer (WebKit may not report
//   long tasks; when it does, they are counted too);
// - typing: for each keydown, the time until the frame after it was drawn
//   (a message posted from the next animation frame runs after its paint).

export const probeSource = String.raw`
if (!window.__nvBench) {
  const TICK = 8;
  const state = { monitor: null, keys: null };
  const editorOf = () => document.querySelector(".ProseMirror")?.editor ?? null;
  const mountState = (editor) => {
    const plugin = editor?.state.plugins.find((p) => p.key === "progressiveMount$");
    return plugin ? plugin.getState(editor.state) : null;
  };
  const deferredCount = (s) => (s ? (s.active ? s.count : 0) : null);
  // A long page is loaded in parts (the editor is busy meanwhile, its stored
  // pieces may still be coming in): it has opened once its document holds
  // every block of the stored page.
  const wholeLoaded = (editor) => {
    if (editor.view.dom.getAttribute("aria-busy") === "true") return false;
    const sync = editor.state.plugins.find((p) => p.key === "y-sync$")?.getState(editor.state);
    const stored = sync?.type.length === 1 ? sync.type.get(0) : null;
    return !stored || stored.length === editor.state.doc.firstChild.childCount;
  };
  // A message posted from an animation frame runs after that frame's paint.
  // One channel serves every measurement: WebKit keeps each started port
  // alive and visits every live port whenever a message is delivered, so a
  // channel per measurement made every later frame of the program slower
  // (about 8 ms a frame after 1,000 of them) and charged the pages measured
  // last for the ones measured before. Messages arrive in order.
  const paintChannel = new MessageChannel();
  const paintWaiters = [];
  paintChannel.port1.onmessage = () => paintWaiters.shift()?.(performance.now());
  const postAfterPaint = (fn) => {
    paintWaiters.push(fn);
    paintChannel.port2.postMessage(0);
  };
  const afterPaint = (fn) => requestAnimationFrame(() => postAfterPaint(fn));
  const startMonitor = () => {
    const m = { lastFrame: performance.now(), lastTick: performance.now(), maxFrameGap: 0, maxTask: 0, over50: 0, longTasks: [], gaps: [], stop: false };
    const frame = (now) => {
      if (m.stop) return;
      const gap = now - m.lastFrame;
      if (gap > m.maxFrameGap) m.maxFrameGap = gap;
      m.lastFrame = now;
      requestAnimationFrame(frame);
    };
    const tick = () => {
      if (m.stop) return;
      const now = performance.now();
      const task = now - m.lastTick - TICK;
      if (task > m.maxTask) m.maxTask = task;
      if (task > 50) m.over50++;
      // Where the long ones fall, from the click.
      if (task > 30 && m.gaps.length < 40) m.gaps.push([m.lastTick + TICK - (state.open?.t0 ?? 0), task]);
      m.lastTick = now;
      setTimeout(tick, TICK);
    };
    requestAnimationFrame(frame);
    setTimeout(tick, TICK);
    try {
      if (PerformanceObserver.supportedEntryTypes?.includes("longtask")) {
        m.observer = new PerformanceObserver((list) => { for (const e of list.getEntries()) m.longTasks.push(e.duration); });
        m.observer.observe({ type: "longtask" });
      }
    } catch {}
    return m;
  };
  // Records every dispatch of the editor with its duration, what it releases
  // and the deferred count after it, and the calling stack of a full release.
  const traceDispatch = (editor, r) => {
    const view = editor.view;
    const inner = view.dispatch.bind(view);
    r.trace = [];
    view.dispatch = (tr) => {
      const started = performance.now();
      inner(tr);
      const release = tr.getMeta("progressiveMountRelease");
      const s = mountState(editor);
      r.trace.push({
        at: started - r.t0,
        took: performance.now() - started,
        docChanged: tr.docChanged,
        release: release ? (release.last ? "all" : release.blocks.length) : null,
        deferredAfter: deferredCount(s),
        stack: release && release.last ? new Error().stack : undefined,
      });
    };
  };
  // Adds to the profile of the keys being recorded (nothing while paused or when not profiling).
  const profAdd = (name, t) => {
    const p = state.prof;
    if (!p || state.keys?.paused) return;
    p.totals[name] = (p.totals[name] ?? 0) + t;
    // And under the kind of key last pressed (its input and frame come after its keydown).
    const kind = p.kinds?.[p.kind];
    if (kind) kind.totals[name] = (kind.totals[name] ?? 0) + t;
  };
  window.__nvBench = {
    /** \`fn\` timed into the profile under \`name\` (NV_BENCH_SETUP scripts may wrap more of the program with it). */
    timed(name, fn) {
      return function (...args) {
        const s = performance.now();
        try { return fn.apply(this, args); } finally { profAdd(name, performance.now() - s); }
      };
    },
    features() {
      return {
        idleCallback: typeof requestIdleCallback === "function",
        longTaskEntries: !!PerformanceObserver.supportedEntryTypes?.includes("longtask"),
        beforematch: "onbeforematch" in window,
        innerHeight: innerHeight,
      };
    },
    /** Clicks the sidebar link to page \`pageId\` and follows the page's mounting. */
    open(pageId, trace = false) {
      let target = [...document.querySelectorAll("nav a[href]")].find((a) => a.getAttribute("href").endsWith("/p/" + pageId));
      if (!target) {
        // The sidebar may be folded to its rail: an in-app link anywhere in
        // the page is opened by the app the same way.
        const ws = location.pathname.split("/")[2];
        target = document.createElement("a");
        target.href = "/w/" + ws + "/p/" + pageId;
        target.style.position = "fixed";
        document.body.appendChild(target);
        setTimeout(() => target.remove(), 0);
      }
      const before = editorOf();
      const r = { pageId, t0: 0, firstDrawn: null, mounted: null, deferred: null, armed: null, done: false };
      const m = startMonitor();
      state.monitor = m;
      const poll = () => {
        const now = performance.now() - r.t0;
        const editor = editorOf();
        const fresh = editor && editor !== before && !editor.isDestroyed;
        if (fresh && r.firstDrawn === null && editor.view.dom.querySelector("[data-node-type=blockContainer]")) {
          r.firstDrawn = -1;
          afterPaint((t) => (r.firstDrawn = t - r.t0));
          const s = mountState(editor);
          r.armed = s ? s.armed : null;
          r.deferred = deferredCount(s);
          if (trace) traceDispatch(editor, r);
        }
        if (r.firstDrawn !== null && r.mounted === null && r.firstDrawn >= 0) {
          // Mounted: every block loaded, and every block drawn or (a long page's drawing window) nothing near the screen left to draw.
          const s = mountState(editor);
          if (wholeLoaded(editor) && (!s || !s.active || (s.count === 0 || !editor.view.dom.hasAttribute("data-drawing")))) {
            r.mounted = now;
            r.drawnAtEnd = editor.view.dom.firstElementChild.querySelectorAll(":scope > [data-node-type=blockContainer]").length;
          }
        }
        const timedOut = now > 120000;
        if ((r.mounted !== null && now > r.mounted + 500) || timedOut) {
          if (timedOut) {
            r.timedOut = true;
            const s = mountState(editor);
            r.stillDeferred = deferredCount(s);
          }
          m.stop = true;
          m.observer?.disconnect();
          r.maxFrameGap = m.maxFrameGap;
          r.maxTask = m.maxTask;
          r.over50 = m.over50;
          r.longTasks = m.longTasks;
          r.gaps = m.gaps;
          // Marks the program leaves while it opens the page (names starting "nv:").
          r.marks = performance.getEntriesByType("mark").filter((e) => e.name.startsWith("nv:") && e.startTime >= r.t0).map((e) => [e.name, e.startTime - r.t0]);
          r.done = true;
          return;
        }
        requestAnimationFrame(poll);
      };
      state.open = r;
      r.t0 = performance.now();
      r.wallT0 = performance.timeOrigin + r.t0;
      target.click();
      requestAnimationFrame(poll);
      return true;
    },
    opened() {
      return state.open.done ? state.open : { done: false };
    },
    /** Puts the caret at the end of the top-level block nearest the middle that holds text. */
    caretToMiddle() {
      const editor = editorOf();
      const group = editor.state.doc.firstChild;
      let pos = 1;
      const mid = Math.floor(group.childCount / 2);
      let found = null;
      group.forEach((container, offset, index) => {
        if (found === null && index >= mid && container.firstChild.isTextblock && container.firstChild.type.name === "paragraph") {
          found = { index, pos: 1 + offset + 2 + container.firstChild.content.size };
        }
      });
      editor.commands.focus(found.pos, { scrollIntoView: true });
      return { index: found.index, blocks: group.childCount };
    },
    /** Wraps the editor's plugin state fields, decoration props and plugin views to time each per key. */
    profile() {
      const editor = editorOf();
      const view = editor.view;
      const prof = { totals: {}, keys: 0 };
      state.prof = prof;
      const add = profAdd;
      const timed = window.__nvBench.timed;
      for (const field of view.state.config.fields) field.apply = timed("apply:" + field.name, field.apply);
      for (const plugin of view.state.plugins) {
        if (plugin.props.decorations) plugin.props.decorations = timed("deco:" + plugin.key, plugin.props.decorations);
        if (plugin.spec.appendTransaction) plugin.spec.appendTransaction = timed("append:" + plugin.key, plugin.spec.appendTransaction);
        if (plugin.spec.filterTransaction) plugin.spec.filterTransaction = timed("filter:" + plugin.key, plugin.spec.filterTransaction);
        for (const prop of ["handleKeyDown", "handleKeyPress", "handleTextInput"]) {
          if (plugin.props[prop]) plugin.props[prop] = timed(prop + ":" + plugin.key, plugin.props[prop]);
        }
        const dom = plugin.props.handleDOMEvents;
        if (dom) for (const type of Object.keys(dom)) dom[type] = timed("dom:" + type + ":" + plugin.key, dom[type]);
      }
      const withViews = [...view.directPlugins, ...view.state.plugins].filter((p) => p.spec.view);
      view.pluginViews.forEach((pv, i) => { if (pv.update) pv.update = timed("view:" + (withViews[i]?.key ?? i), pv.update.bind(pv)); });
      view.updateState = timed("updateState", view.updateState.bind(view));
      // The view's own parts of an update, and the layout that scripts force (first read after a change).
      const own = (obj, name, label) => {
        if (obj && typeof obj[name] === "function") obj[name] = timed(label, obj[name]);
      };
      own(view, "scrollToSelection", "pm:scrollToSelection");
      own(view, "updatePluginViews", "pm:updatePluginViews");
      own(view.domSel, "sync", "pm:selectionToDOM");
      own(view.domObserver, "flush", "pm:domObserver.flush");
      const docView = view.docView;
      let depth = 0;
      const update = docView.update;
      docView.update = function (...args) {
        const s = performance.now();
        depth++;
        try { return update.apply(this, args); } finally { depth--; if (depth === 0) add("pm:docView.update", performance.now() - s); }
      };
      for (const [proto, names] of [[Element.prototype, ["getBoundingClientRect", "getClientRects"]], [Range.prototype, ["getBoundingClientRect", "getClientRects"]], [Document.prototype, ["elementFromPoint", "caretRangeFromPoint"]]]) {
        for (const n of names) if (typeof proto[n] === "function" && !proto[n].__timed) { proto[n] = timed("layout:" + n, proto[n]); proto[n].__timed = true; }
      }
      // Every handler of an input event, from the window's capture to its bubble.
      // Listeners of an earlier profile (an earlier page's pass) stay on the
      // window and on ancestors the pages share: only this profile's count.
      const gen = (state.profileGen = (state.profileGen ?? 0) + 1);
      const live = (fn) => (e) => { if (state.profileGen === gen) fn(e); };
      for (const type of ["keydown", "keypress", "beforeinput", "input", "keyup"]) {
        let began = 0;
        window.addEventListener(type, live(() => (began = performance.now())), true);
        window.addEventListener(type, live(() => add("event:" + type, performance.now() - began)));
        // The editor element's own listeners (the view's), between its parent's capture and bubble.
        let atEditor = 0;
        const parent = view.dom.parentElement;
        parent?.addEventListener(type, live(() => (atEditor = performance.now())), true);
        parent?.addEventListener(type, live(() => add("event:" + type + "@editor", performance.now() - atEditor)));
        if (type === "keydown" || type === "input") {
          // Where the rest goes: capture down to the editor, and bubble up from it (Enter apart).
          let mark = 0;
          const at = (label) => (e) => { const now = performance.now(); if (mark) add("event:" + type + (e.key === "Enter" ? "(Enter)" : "") + " " + label, now - mark); mark = now; };
          window.addEventListener(type, live(() => (mark = performance.now())), true);
          document.addEventListener(type, live(at("window to document (capture)")), true);
          parent?.addEventListener(type, live(at("document to editor (capture)")), true);
          parent?.addEventListener(type, live(() => (mark = performance.now())));
          // Each ancestor on the way up, so the listener that costs is found.
          for (let el = parent?.parentElement ?? null, depth = 1; el; el = el.parentElement, depth++) {
            const name = el.tagName.toLowerCase() + (el.id ? "#" + el.id : "") + (el.getAttribute("data-testid") ? "[" + el.getAttribute("data-testid") + "]" : "");
            el.addEventListener(type, live(at("up to " + depth + " " + name + " (bubble)")));
          }
          document.addEventListener(type, live(at("editor to document (bubble)")));
          window.addEventListener(type, live(at("document to window (bubble)")));
        }
      }
      for (const [proto, names] of [[HTMLElement.prototype, ["offsetHeight", "offsetTop", "offsetWidth", "offsetParent"]], [Element.prototype, ["scrollTop", "scrollHeight", "clientHeight", "clientWidth"]]]) {
        for (const n of names) {
          const d = Object.getOwnPropertyDescriptor(proto, n);
          if (!d?.get || d.get.__timed) continue;
          const get = timed("layout:" + n, d.get);
          get.__timed = true;
          Object.defineProperty(proto, n, { ...d, get });
        }
      }
      if (!window.getComputedStyle.__timed) {
        window.getComputedStyle = timed("layout:getComputedStyle", window.getComputedStyle.bind(window));
        window.getComputedStyle.__timed = true;
      }
      // The editor's event listeners (React subscribers and extensions), named by their source's start.
      for (const [event, list] of Object.entries(editor.callbacks ?? {})) {
        list.forEach((fn, i) => {
          const label = String(fn).replace(/\s+/g, " ").slice(0, 48);
          list[i] = timed("on:" + event + "#" + i + " " + label, fn);
        });
      }
      return true;
    },
    profileResult() {
      return state.prof ?? null;
    },
    startKeys() {
      const k = { latencies: [], fromHandler: [], pending: 0, toFrame: [], frameToPaint: [] };
      k.onKey = (e) => {
        if (k.paused) return;
        const now = performance.now();
        const start = e.timeStamp > 0 && e.timeStamp <= now && now - e.timeStamp < 1000 ? e.timeStamp : now;
        k.pending++;
        if (state.prof) {
          const p = state.prof;
          p.keys++;
          p.kind = e.key === "Enter" ? "Enter" : "letters";
          p.kinds ??= {};
          p.kinds[p.kind] ??= { totals: {}, keys: 0 };
          p.kinds[p.kind].keys++;
        }
        let frameAt = 0;
        requestAnimationFrame((f) => { frameAt = performance.now(); });
        afterPaint((t) => { k.latencies.push(t - start); k.fromHandler.push(t - now); k.toFrame.push(frameAt - now); k.frameToPaint.push(t - frameAt); k.pending--; });
      };
      window.addEventListener("keydown", k.onKey, true);
      // Time spent inside the editor's dispatches (state, plugins, view, binding).
      const view = editorOf().view;
      k.dispatches = [];
      k.view = view;
      k.inner = view.dispatch;
      view.dispatch = (tr) => {
        const started = performance.now();
        k.inner.call(view, tr);
        if (!k.paused) k.dispatches.push(performance.now() - started);
      };
      state.keys = k;
      // Each typing pass profiles apart.
      if (state.prof) state.prof = { totals: {}, keys: 0 };
      return true;
    },
    /** Stops recording once every recorded key has painted (keys sent meanwhile are not recorded). */
    async pauseKeys() {
      const k = state.keys;
      while (k.pending > 0) await new Promise((r) => setTimeout(r, 5));
      k.paused = true;
      return true;
    },
    /** Records again, two frames after the unrecorded keys' work. */
    async resumeKeys() {
      const frame = () => new Promise((r) => requestAnimationFrame(() => r()));
      await frame();
      await frame();
      state.keys.paused = false;
      return true;
    },
    stopKeys() {
      const k = state.keys;
      window.removeEventListener("keydown", k.onKey, true);
      k.view.dispatch = k.inner;
      return { latencies: k.latencies, fromHandler: k.fromHandler, toFrame: k.toFrame, frameToPaint: k.frameToPaint, dispatches: k.dispatches, pending: k.pending, profile: state.prof ?? null };
    },
    /**
     * The engine's own cost per frame with the editor's DOM observer paused:
     * an empty frame, a caret move in the caret's text, and a one-character
     * text change with the caret moved after it. Each is the time from an
     * animation frame to after its paint, averaged over \`n\` frames (fewer on a slow page).
     */
    async renderFrames(n = 20) {
      const editor = editorOf();
      const view = editor.view;
      // Blocks released while the observer is paused would be redrawn under it.
      if (view.dom.hasAttribute("data-drawing")) return "skipped while the page mounts";
      const caretAt = view.state.selection.from;
      const sel = window.getSelection();
      const node = sel.focusNode;
      const text = node && node.nodeType === 3 ? node : node?.firstChild;
      if (!text || text.nodeType !== 3) return null;
      const before = text.data;
      const offset = sel.focusOffset;
      let frameAt = 0;
      const frame = () => new Promise((r) => requestAnimationFrame(() => { frameAt = performance.now(); postAfterPaint((t) => r(t - frameAt)); }));
      // At most about 3 s per kind, so a very slow page still finishes.
      const run = async (change) => {
        let sum = 0, done = 0;
        const end = performance.now() + 3000;
        while (done < n && (done < 3 || performance.now() < end)) { await frame(); change(done); sum += await frame(); done++; }
        return sum / done;
      };
      view.domObserver.stop();
      try {
        const empty = await run(() => {});
        const caret = await run((i) => sel.collapse(text, i % 2 ? 0 : Math.min(1, text.length)));
        const typed = await run(() => { text.data += "y"; sel.collapse(text, text.length); });
        return { empty, caret, typed };
      } finally {
        text.data = before;
        sel.collapse(text, Math.min(offset, text.length));
        view.domObserver.start();
        editor.commands.focus(caretAt);
      }
    },
    /** Diagrams and equations drawn so far, and how many the page holds. */
    richDrawn() {
      const doc = editorOf().state.doc;
      const onPage = { diagrams: 0, equations: 0 };
      doc.descendants((n) => {
        if (n.type.name === "codeBlock" && String(n.attrs.language).toLowerCase() === "mermaid") onPage.diagrams++;
        if (n.type.name === "equation") onPage.equations++;
        return !n.isTextblock;
      });
      return {
        onPage,
        diagrams: document.querySelectorAll(".qv-code[data-mermaid] .qv-mermaid-host[data-state]").length,
        equations: document.querySelectorAll(".qv-equation[data-state=ready]").length,
      };
    },
    /** Puts the caret at the end of the first line of the code block nearest the middle. */
    caretToCode() {
      const editor = editorOf();
      const group = editor.state.doc.firstChild;
      const mid = Math.floor(group.childCount / 2);
      let found = null;
      group.forEach((container, offset, index) => {
        const block = container.firstChild;
        if (found === null && index >= mid && block.type.name === "codeBlock" && block.attrs.language !== "mermaid") {
          found = { index, pos: 1 + offset + 2 + block.textContent.indexOf("\n") };
        }
      });
      if (!found) return null;
      editor.commands.focus(found.pos, { scrollIntoView: true });
      return found;
    },
    /** Deletes [from, to) of the document, without an undo step; returns the text deleted. */
    deleteRange(from, to) {
      const view = editorOf().view;
      const text = view.state.doc.textBetween(from, to);
      view.dispatch(view.state.tr.delete(from, to).setMeta("addToHistory", false));
      return text;
    },
    /** Top-level blocks as [type, text] around index \`at\`. */
    blocksAround(at, radius) {
      const group = editorOf().state.doc.firstChild;
      const out = [];
      for (let i = Math.max(0, at - radius); i < Math.min(group.childCount, at + radius); i++) {
        const block = group.child(i).firstChild;
        out.push([block.type.name, block.textContent]);
      }
      return { blocks: group.childCount, around: out };
    },
  };
}
return true;
`;

/**
 * Opens page `id` through the probe (installed with `probeSource`) and waits
 * until its first screen has mounted; `waitFor` is the harness's.
 */
export async function openProbedPage(d, id, waitFor) {
  await d.executeScript(`return window.__nvBench.open(${JSON.stringify(id)}, false)`);
  return waitFor(async () => {
    const o = await d.executeScript("return window.__nvBench.opened()");
    return o && o.done ? o : null;
  }, { what: `page ${id} to mount`, timeout: 150000, interval: 250 });
}
