// "API, CLI & MCP docs": how agents, the command-line tool and scripts talk
// to this server with a workspace API token.
import { Button } from "@/app/kit/button";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/app/kit/dialog";
import { captureCurl, cliLogin, CopyBlock, MCP_LOCAL, mcpRemote, PLACEHOLDER_TOKEN, SkillHint, SnippetTabs } from "./snippets";
import { usePublicServerUrl } from "./use-public-server";

const COPY_FAILED = "Could not copy. Select the text and copy it by hand.";

export const MCP_TOOLS = [
  "workspace_info",
  "list_tree",
  "search_notes",
  "read_page",
  "create_page",
  "append_page",
  "update_page",
  "trash_page",
  "list_databases",
  "query_database",
  "upsert_database_row",
];

/** The server's agent interface, as the REST API tab lists it. */
export const AGENT_ROUTES: [method: string, path: string, note: string][] = [
  ["GET", "/api/v1/agent/workspace", "Workspace info, roles & counts"],
  ["GET", "/api/v1/agent/tree", "Folders, pages & databases"],
  ["GET", "/api/v1/agent/search?q=...", "Full-text search with snippets"],
  ["GET", "/api/v1/agent/pages/:id", "Read page as Markdown (?format=blocks)"],
  ["POST", "/api/v1/agent/pages", "Create page or folder from Markdown"],
  ["POST", "/api/v1/agent/pages/:id/append", "Append Markdown blocks"],
  ["PATCH", "/api/v1/agent/pages/:id", "Rename, move, review or replace body"],
  ["DELETE", "/api/v1/agent/pages/:id", "Move page to Trash (soft delete)"],
  ["GET", "/api/v1/agent/databases", "List databases in workspace"],
  ["GET", "/api/v1/agent/databases/:id", "Database schema & rows"],
  ["POST", "/api/v1/agent/databases/:id/rows", "Add row (cells by name or ID)"],
  ["PATCH", "/api/v1/agent/databases/:id/rows/:rowId", "Update row cells"],
  ["POST", "/api/v1/capture", "Queue link or text capture into Inbox"],
];

export function quickstart(server: string): string {
  return [
    cliLogin(server, PLACEHOLDER_TOKEN),
    "norvane workspace",
    "norvane tree",
    'norvane search "launch plan"',
    "norvane page get <page-id>",
    'norvane page create --title "Ideas" --markdown "- First idea"',
    'norvane page append <page-id> --markdown "- One more"',
    'norvane page update <page-id> --title "Ideas, sorted"',
    "norvane page trash <page-id>",
    "norvane database list",
    'norvane database row add <database-id> --cell "Name=Launch" --cell "Status=Doing"',
    'norvane capture https://example.com --text "Read later"',
  ].join("\n");
}

export function setupPrompt(server: string): string {
  return [
    "Connect to my Norvane workspace so you can search, read and edit my notes.",
    "",
    `Option 1 (preferred): add the remote MCP server at ${server}/api/v1/mcp using Streamable HTTP, with the header "Authorization: Bearer ${PLACEHOLDER_TOKEN}". I will replace ${PLACEHOLDER_TOKEN} with my API token.`,
    "",
    `Option 2: install the norvane command-line tool, sign in with "${cliLogin(server, PLACEHOLDER_TOKEN)}" and run its commands with --json.`,
    "",
    "Then call workspace_info (or run \"norvane workspace --json\") and tell me which workspace you reached and what you may do in it.",
  ].join("\n");
}

function Heading({ children }: { children: string }) {
  return <h3 className="mt-3 mb-1 text-sm font-medium">{children}</h3>;
}

export function ApiDocsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  const server = usePublicServerUrl();
  const tabs = [
    {
      tab: "MCP",
      body: (
        <div className="text-[13px]">
          <SkillHint failure={COPY_FAILED} />
          <p className="mt-3">Connect Claude Code, Claude Desktop, Cursor, or any MCP client using either the remote HTTP endpoint or local stdio via the CLI.</p>
          <Heading>Remote Streamable HTTP (no CLI install needed)</Heading>
          <CopyBlock text={mcpRemote(server, PLACEHOLDER_TOKEN)} failure={COPY_FAILED} />
          <Heading>Local stdio (after running norvane auth login)</Heading>
          <CopyBlock text={MCP_LOCAL} failure={COPY_FAILED} />
          <Heading>{`Available tools (${MCP_TOOLS.length})`}</Heading>
          <p className="font-mono text-xs text-muted-foreground">{MCP_TOOLS.join(", ")}</p>
        </div>
      ),
    },
    {
      tab: "CLI",
      body: (
        <div className="text-[13px]">
          <SkillHint failure={COPY_FAILED} />
          <p className="mt-3">
            Every command supports <code>--json</code> for scripts and coding agents, plus the environment variables <code>NORVANE_URL</code> and <code>NORVANE_TOKEN</code>.
          </p>
          <Heading>Quickstart</Heading>
          <CopyBlock text={quickstart(server)} failure={COPY_FAILED} />
        </div>
      ),
    },
    {
      tab: "AI Prompt",
      body: (
        <div className="text-[13px]">
          <p className="mb-2">Paste this into your AI assistant to set it up.</p>
          <CopyBlock text={setupPrompt(server)} failure={COPY_FAILED} />
        </div>
      ),
    },
    {
      tab: "REST API",
      body: (
        <div className="text-[13px]">
          <table className="w-full text-left text-xs" data-testid="agent-routes">
            <tbody>
              {AGENT_ROUTES.map(([method, path, note]) => (
                <tr key={`${method} ${path}`} className="border-b border-border last:border-0">
                  <td className="py-1 pr-2 font-mono font-medium">{method}</td>
                  <td className="py-1 pr-2 font-mono break-all">{path}</td>
                  <td className="py-1 text-muted-foreground">{note}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <Heading>Capture example</Heading>
          <CopyBlock text={captureCurl(server, PLACEHOLDER_TOKEN)} failure={COPY_FAILED} />
        </div>
      ),
    },
  ];
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-h-[85vh] max-w-2xl overflow-y-auto" data-testid="api-docs">
        <DialogHeader>
          <DialogTitle>API, CLI &amp; MCP docs</DialogTitle>
          <DialogDescription>
            Authenticate requests with a workspace API token using <code>Authorization: Bearer {PLACEHOLDER_TOKEN}</code>
          </DialogDescription>
        </DialogHeader>
        <SnippetTabs tabs={tabs} />
        <DialogFooter>
          <Button variant="secondary" onClick={() => onOpenChange(false)}>
            Close
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
