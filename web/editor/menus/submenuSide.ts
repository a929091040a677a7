// Which side of its row a submenu opens on: to the right, unless it would
// then come closer than the margin to the window's right edge.

export const SUBMENU_EDGE_MARGIN = 8;

export function submenuSide(row: { left: number; right: number }, width: number, windowWidth: number, overlap = 4): "right" | "left" {
  const rightEdge = row.right - overlap + width;
  if (rightEdge <= windowWidth - SUBMENU_EDGE_MARGIN) return "right";
  // Only go left when there is more room there.
  return row.left + overlap - width >= 0 || row.left > windowWidth - row.right ? "left" : "right";
}
