// Meta keys of the blob collector, shared by the worker's scan and the page's
// schedule (which must not load the worker side's document engine).
export const LAST_RUN_KEY = "blob.gc.lastRun";
