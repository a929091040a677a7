// Real pointer input for the end-to-end tests: WebDriver clicks send no
// pointer events in this engine, so presses and drags go through xdotool.
import { spawnSync } from "node:child_process";
import { visibleWindows } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Where the main window's content starts on the screen (the largest window of that title). */
export function windowOrigin(env, title = "Norvane") {
  const boxes = visibleWindows(env, title).map((id) => {
    const info = spawnSync("xwininfo", ["-id", id], { env, encoding: "utf8" }).stdout;
    const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1] ?? 0);
    return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), area: num("Width") * num("Height") };
  });
  return boxes.sort((a, b) => b.area - a.area)[0];
}

/** The screen point at fractions (fx, fy) of the first element matching `selector`. */
export async function screenPoint(driver, env, selector, fx = 0.5, fy = 0.5) {
  const origin = windowOrigin(env);
  // The element's box once it holds still (scrolling and late layout settle first).
  const read = () => driver.executeScript(`const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect(); return [r.left, r.top, r.width, r.height]`);
  let r = await read();
  for (let i = 0; i < 50; i++) {
    await sleep(100);
    const next = await read();
    const still = next.every((v, k) => Math.abs(v - r[k]) < 0.5);
    r = next;
    if (still) break;
  }
  return { x: Math.round(origin.x + r[0] + r[2] * fx), y: Math.round(origin.y + r[1] + r[3] * fy) };
}

/** Presses at `from`, moves in small steps to `to` and releases (a press and release when they are the same point). */
export async function drag(env, from, to, steps = 15) {
  const x = (...args) => spawnSync("xdotool", args, { env });
  x("mousemove", String(from.x), String(from.y));
  await sleep(150);
  x("mousedown", "1");
  await sleep(100);
  for (let i = 1; i <= steps; i++) {
    x("mousemove", String(Math.round(from.x + ((to.x - from.x) * i) / steps)), String(Math.round(from.y + ((to.y - from.y) * i) / steps)));
    await sleep(40);
  }
  await sleep(200);
  x("mouseup", "1");
  await sleep(300);
}
