// The canvas model: stored elements, geometry, the index, hit testing, connector routing and edits.
export * from "./types";
export { parseCanvasElement, readCanvasElements, getCanvasElement, compareDrawing, surfaceOf } from "./parse";
export {
  elementRect,
  frameChildren,
  readingOrder,
  measureCanvasText,
  rectsIntersect,
  pointInRect,
  rectContains,
  unionRects,
  frameWithTitle,
} from "./geometry";
export { shapeOutline, pointInShape } from "./shapes";
export { SpatialGrid, CELL_SIZE } from "./grid";
export { CanvasIndex, buildCanvasIndex } from "./canvasIndex";
export { hitTestCanvas, selectInRect, penPolyline, penWidth, frameTitleBar, type SelectMode } from "./hit";
export { snapshotCanvasElements, type CanvasElementSnapshot } from "./snapshot";
export { connectorSides, pairSides, sideMidpoint, SIDE_VECTORS, type ConnectorSides, type RectOf } from "./routing/sides";
export { computePorts, laneOffsets, type Port, type PortTable, type ShapeOf } from "./routing/ports";
export { connectorEnds, connectorGeometry, EMPTY_PORTS, type ConnectorGeometry, type EndInfo } from "./routing/geometry";
export {
  connectorPathData,
  arrowHead,
  connectorLabelBox,
  labelPosAt,
  connectorBox,
  pointAtFraction,
  type ArrowHead,
} from "./routing/label";
export { dragConnectorSegment, segmentSnapTargets, snapToTarget } from "./routing/lanes";
export { refreshConnectorBounds } from "./routing/bounds";
export { type NewCanvasElement } from "./writes/fields";
export { insertCanvasElements, replaceCanvasElement, ensurePageNote } from "./writes/insert";
export {
  updateCanvasElement,
  updateCanvasElements,
  setCanvasText,
  resizeCanvasElement,
  writeMeasuredNoteHeight,
  writeMeasuredTextSize,
  type CanvasPatch,
} from "./writes/update";
export { moveCanvasElements, alignCanvasElements, distributeCanvasElements, type AlignEdge } from "./writes/move";
export { deleteCanvasElements } from "./writes/delete";
export { copyPageBody } from "./writes/copy-page";
export { duplicateCanvasElements } from "./writes/duplicate";
export { bringToFront, sendToBack, bringForward, sendBackward } from "./writes/zorder";
export { notesShownInPage, setNoteShownInPage, movePageNote } from "./writes/pageNotes";
export { embedFramesInPage, type EmbedOptions } from "./writes/embed";
export { convertDiagramOutput, type DiagramSkeleton, type ConvertedDiagram } from "./diagram/convert";
export { diagramFillColor, diagramStrokeColor } from "./diagram/colors";
export { insertMermaidDiagram, diagramKind, type DiagramCanvas, type DiagramInsertResult } from "./diagram/insert";
