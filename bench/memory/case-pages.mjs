// The memory a group of processes holds between them, each page counted once:
// a PSS whose shared pages are divided only among the processes of the group.
//
// Plain PSS divides a shared page by every process on the machine that maps
// it, so the engine's libraries weigh less while other WebKit programs run
// and more when they end. Here each resident page of the group is counted
// once, however many of the group's processes map it and whatever else on the
// machine maps it too: the group's figure is what it would hold alone.
//
// It is read from /proc/PID/pagemap, for the mappings that have resident
// pages. With the rights to read page frame numbers (root, or CAP_SYS_ADMIN),
// every present page is named by its frame: exact. Without them the frames
// read as 0, and the pages are named instead by what backs them: a page of a
// file or of shared memory by its device, inode and offset (the page cache
// holds one page for each), an anonymous page by its process and address
// (private to its process; only pages a forked child still shares with its
// parent would be counted twice, and the program's helpers are started by
// exec, which shares none).
import { closeSync, openSync, readFileSync, readSync } from "node:fs";

const PAGE = 4096;
const PRESENT = 1n << 63n;
const FILE_OR_SHARED = 1n << 61n;
const PFN_MASK = (1n << 55n) - 1n;

/**
 * The mappings of `pid` with resident pages: start and end addresses, offset
 * into the backing object, its device and inode (0 for anonymous memory), and
 * the path or label.
 */
function residentMappings(pid) {
  const out = [];
  let current = null;
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = /^([0-9a-f]+)-([0-9a-f]+) \S+ ([0-9a-f]+) ([0-9a-f]+:[0-9a-f]+) (\d+)\s*(.*)$/.exec(line);
    if (head) {
      current = {
        start: BigInt("0x" + head[1]),
        end: BigInt("0x" + head[2]),
        offset: BigInt("0x" + head[3]),
        backing: head[5] === "0" ? null : `${head[4]}:${head[5]}`,
        path: head[6],
        rss: 0,
      };
      out.push(current);
      continue;
    }
    if (current && line.startsWith("Rss:")) current.rss = Number(/(\d+)/.exec(line)[1]);
  }
  return out.filter((m) => m.rss > 0);
}

/**
 * Adds the resident pages of `pid` to `seen` (a Set of page names) and
 * returns whether frames were readable. `kinds` (optional) counts new pages
 * by kind: "anon" or "file".
 */
function addPages(pid, seen, kinds) {
  const fd = openSync(`/proc/${pid}/pagemap`, "r");
  let frames = false;
  try {
    for (const m of residentMappings(pid)) {
      const pages = Number((m.end - m.start) / BigInt(PAGE));
      const buf = Buffer.alloc(Math.min(pages, 1 << 16) * 8);
      for (let done = 0; done < pages; ) {
        const n = Math.min(pages - done, buf.length / 8);
        const at = ((m.start / BigInt(PAGE) + BigInt(done)) * 8n);
        const got = readSync(fd, buf, 0, n * 8, at) / 8;
        if (got === 0) break;
        for (let i = 0; i < got; i++) {
          const e = buf.readBigUInt64LE(i * 8);
          if (!(e & PRESENT)) continue;
          const pfn = e & PFN_MASK;
          const shared = (e & FILE_OR_SHARED) !== 0n;
          let name;
          if (pfn !== 0n) {
            frames = true;
            name = pfn;
          } else if (shared && m.backing) {
            name = `${m.backing}:${m.offset / BigInt(PAGE) + BigInt(done + i)}`;
          } else {
            name = `${pid}:${m.start / BigInt(PAGE) + BigInt(done + i)}`;
          }
          if (seen.has(name)) continue;
          seen.add(name);
          if (kinds) kinds[shared ? "file" : "anon"] += 1;
        }
        done += got;
      }
    }
  } finally {
    closeSync(fd);
  }
  return frames;
}

/**
 * The resident memory of the processes `pids` with each page counted once, in
 * kB, split into anonymous pages and file or shared-memory pages, and the
 * method used: "frames" (exact) or "backing" (without the rights to read
 * frames). Processes that end meanwhile are left out.
 */
export function casePages(pids) {
  const seen = new Set();
  const kinds = { anon: 0, file: 0 };
  let frames = false;
  let read = 0;
  for (const pid of pids) {
    try {
      if (addPages(pid, seen, kinds)) frames = true;
      read += 1;
    } catch {
      // Ended meanwhile, or not ours to read.
    }
  }
  const kb = PAGE / 1024;
  return { total: seen.size * kb, anon: kinds.anon * kb, file: kinds.file * kb, method: frames ? "frames" : "backing", processes: read };
}
