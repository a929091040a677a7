// The notice of an edit refused on a page the user may only read.
export const PAGE_READ_ONLY = "This page is read-only";
