// Options of the Markdown and HTML converters.

export interface TableClamp {
  cutRows: number;
  cutColumns: number;
}

export type ResolvedLink =
  | { kind: "page"; pageId: string }
  | { kind: "attachment"; src: string; name: string; size: number | null; mime: string }
  | { kind: "database"; databaseId: string }
  | { kind?: undefined; url: string };

export interface ToBlocksOptions {
  /** Told what was cut when a table exceeded the table limits. */
  onTableClamped?: (cut: TableClamp) => void;
  /** null drops the picture and keeps its alt text. */
  resolveImage?: (src: string, alt: string) => { src?: string; alt?: string } | null;
  /** `standalone`: the link is the only thing in its paragraph. */
  resolveLink?: (href: string, text: string, standalone: boolean) => ResolvedLink | null;
}

export interface ToMarkdownOptions {
  pageTitle?: (pageId: string) => string | null | undefined;
  pageHref?: (pageId: string) => string | null | undefined;
  databaseTitle?: (databaseId: string) => string | null | undefined;
  databaseHref?: (databaseId: string) => string | null | undefined;
  blobHref?: (src: string, kind: "image" | "attachment", name?: string) => string | null | undefined;
  /** A link whose only text is its own address is written as the bare address. */
  selfLinksAsText?: boolean;
}
