// The first-run structure of a new workspace.
import * as Y from "yjs";
import { createNode, setWorkspaceSettings } from "./write";
import { transactIndex } from "./tx";
import { welcomeMarkdown } from "./welcome";

export interface SetupInput {
  /** "para" builds the PARA folders and the welcome pages; any other template writes only the name. */
  template: string;
  name: string;
  userId: string;
}

export interface SetupResult {
  welcomePageId: string | null;
  welcomeCanvasId: string | null;
  /** Markdown for the welcome page's body, or null. */
  welcomeText: string | null;
  inboxFolderId: string | null;
  archiveFolderId: string | null;
}

const PARA_FOLDERS = [
  { title: "Inbox", icon: "lucide:inbox" },
  { title: "Projects", icon: "lucide:folder-kanban" },
  { title: "Areas", icon: "lucide:layers" },
  { title: "Resources", icon: "lucide:library" },
  { title: "Archives", icon: "lucide:archive" },
] as const;

export function setupWorkspace(doc: Y.Doc, input: SetupInput): SetupResult {
  return transactIndex(doc, (tx) => {
    setWorkspaceSettings(doc, { name: input.name });
    const empty: SetupResult = {
      welcomePageId: null,
      welcomeCanvasId: null,
      welcomeText: null,
      inboxFolderId: null,
      archiveFolderId: null,
    };
    if (input.template !== "para") return empty;
    let after: string | undefined;
    const folders: string[] = [];
    for (const f of PARA_FOLDERS) {
      const node = createNode(doc, { kind: "folder", parentId: null, title: f.title, icon: f.icon, after, userId: input.userId });
      folders.push(node.id);
      after = node.id;
    }
    const inbox = folders[0];
    const archive = folders[folders.length - 1];
    tx.setting("inboxFolderId", inbox);
    tx.setting("archiveFolderId", archive);
    const page = createNode(doc, { kind: "page", parentId: inbox, title: "Welcome to Norvane", userId: input.userId });
    const canvas = createNode(doc, {
      kind: "page",
      parentId: inbox,
      title: "Welcome canvas",
      mode: "canvas",
      after: page.id,
      userId: input.userId,
    });
    return {
      welcomePageId: page.id,
      welcomeCanvasId: canvas.id,
      welcomeText: welcomeMarkdown(canvas.id),
      inboxFolderId: inbox,
      archiveFolderId: archive,
    };
  });
}
