// Build step: writes "third-party-notices.txt" beside the bundle, listing every
// package whose code the bundle holds, with its version, licence and licence
// text, and "license.txt", the product's own licence from the repository's
// top folder (when it has one).
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join, sep } from "node:path";
import type { Plugin } from "vite";

const LICENSE_FILE = /^(licen[cs]e|copying|notice)(\.|-|$)/i;

interface PackageNotice {
  name: string;
  version: string;
  license: string;
  text: string;
}

/** The package folder a bundled module comes from, or null for the app's own modules. */
export function packageDirOf(moduleId: string): string | null {
  const path = moduleId.replace(/\?.*$/, "").replace(/^\0/, "");
  const marker = `${sep}node_modules${sep}`;
  const at = path.lastIndexOf(marker);
  if (at < 0) return null;
  const rest = path.slice(at + marker.length).split(sep);
  const parts = rest[0]?.startsWith("@") ? rest.slice(0, 2) : rest.slice(0, 1);
  if (parts.length === 0 || parts.some((p) => !p)) return null;
  return path.slice(0, at + marker.length) + parts.join(sep);
}

function readNotice(dir: string): PackageNotice | null {
  const manifest = join(dir, "package.json");
  if (!existsSync(manifest)) return null;
  const pkg = JSON.parse(readFileSync(manifest, "utf8")) as { name?: string; version?: string; license?: unknown };
  const license = typeof pkg.license === "string" ? pkg.license : "See the package";
  const file = readdirSync(dir).find((f) => LICENSE_FILE.test(f));
  const text = file ? readFileSync(join(dir, file), "utf8").trim() : "";
  return { name: pkg.name ?? dir, version: pkg.version ?? "", license, text };
}

export function noticesText(notices: readonly PackageNotice[]): string {
  const head = "Norvane includes the following packages. Each is used under its license, shown below.\n";
  const body = [...notices]
    .sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0))
    .map((n) => `${"=".repeat(72)}\n${n.name} ${n.version}\nLicense: ${n.license}\n${n.text ? `\n${n.text}\n` : ""}`);
  return [head, ...body].join("\n");
}

/** The text of the first licence file in `dir`, or null when it has none. */
export function licenseText(dir: string): string | null {
  const file = existsSync(dir) ? readdirSync(dir).find((f) => LICENSE_FILE.test(f) && !/^notice/i.test(f)) : undefined;
  return file ? readFileSync(join(dir, file), "utf8").trim() + "\n" : null;
}

export function thirdPartyNotices(): Plugin {
  let root = process.cwd();
  return {
    name: "norvane-third-party-notices",
    apply: "build",
    configResolved(config) {
      root = config.root;
    },
    generateBundle() {
      const own = licenseText(join(root, ".."));
      if (own) this.emitFile({ type: "asset", fileName: "license.txt", source: own });
      const dirs = new Set<string>();
      for (const id of this.getModuleIds()) {
        const dir = packageDirOf(id);
        if (dir) dirs.add(dir);
      }
      const notices = new Map<string, PackageNotice>();
      for (const dir of dirs) {
        const notice = readNotice(dir);
        if (notice) notices.set(`${notice.name}@${notice.version}`, notice);
      }
      this.emitFile({ type: "asset", fileName: "third-party-notices.txt", source: noticesText([...notices.values()]) });
    },
  };
}
