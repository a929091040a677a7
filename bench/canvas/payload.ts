// The generated board of the canvas benchmark, as a canvas clipboard payload:
// a grid of notes and shapes, a quarter connectors, the first note (the hub)
// joined by 100 of them and the second joined by none.
export const HUB_LINKS = 100;
const PITCH = 320;

/** The board as a canvas clipboard payload: a grid of notes and shapes, a quarter connectors. */
export function boardPayload(n: number): { version: number; elements: Record<string, unknown>[]; notes: Record<string, unknown> } {
  const connectors = Math.floor(n / 4);
  const boxes = n - connectors;
  const cols = Math.ceil(Math.sqrt(boxes * 2));
  const common = { z: "a0", createdAt: 0, createdBy: "bench", updatedAt: 0 };
  const elements: Record<string, unknown>[] = [];
  // The hub and its unconnected neighbour sit in the middle of the grid.
  const rows = Math.ceil(boxes / cols);
  const shift = Math.floor(rows / 2) * cols + Math.floor(cols / 2);
  for (let i = 0; i < boxes; i++) {
    const cell = (i + shift) % boxes;
    const x = (cell % cols) * PITCH;
    const y = Math.floor(cell / cols) * PITCH;
    const id = `e${i}`;
    if (i % 2 === 0 || i < 2)
      elements.push({ ...common, id, type: "note", x, y, w: 240, h: 120, field: `note:${id}`, color: i % 3 ? "default" : "yellow", showInPage: false });
    else
      elements.push({
        ...common, id, type: "shape", x, y, w: 160, h: 100, shape: i % 4 === 1 ? "rounded" : "ellipse", fill: "default", stroke: "default",
        strokeWidth: 2, strokeStyle: "solid", label: `Shape ${i}`, labelSize: "m",
      });
  }
  const connector = (id: string, from: string, to: string) => ({
    ...common, id, type: "connector", x: 0, y: 0, w: 0, h: 0, from: { id: from }, to: { id: to }, mode: "straight",
    startArrow: "none", endArrow: "arrow", stroke: "default", strokeWidth: 2, strokeStyle: "solid", label: "", labelSize: "s", labelPos: 0.5,
  });
  // The hub (e0) joins 100 others; e1 beside it joins nothing.
  for (let k = 0; k < HUB_LINKS; k++) elements.push(connector(`h${k}`, "e0", `e${2 + ((k * 7) % (boxes - 2))}`));
  for (let k = HUB_LINKS; k < connectors; k++) {
    const a = 2 + ((k * 13) % (boxes - 3));
    elements.push(connector(`c${k}`, `e${a}`, `e${a + 1}`));
  }
  return { version: 1, elements, notes: {} };
}

