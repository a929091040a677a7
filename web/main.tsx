import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { MotionConfig } from "motion/react";
import "@/app/kit/styles.css";
import { ThemeProvider } from "@/app/kit/theme";
import { createAppRouter } from "@/app/router";
import { guardHistoryWhileLeaving } from "@/app/history-guard";
import { bootStore } from "@/app/store-boot";
import { bootOnce } from "@/app/store-gate";
import { loadDesktopPlatform } from "@/platform/use-session";

// The shell opens the page as "/index.html"; the app's own start address is "/".
if (location.pathname === "/index.html") history.replaceState(history.state, "", "/" + location.search + location.hash);

// Before the router's history: an address loaded into the window is not lost
// to the router writing its own.
guardHistoryWhileLeaving();
const queryClient = new QueryClient();
const router = createAppRouter({ boot: bootStore });

const rootElement = document.getElementById("root");
if (!rootElement) throw new Error("Missing #root element");

await loadDesktopPlatform();

// The store (the shell's storage connection, the database worker and its
// probe) starts opening now, beside the first render and the route's modules;
// the store gate takes over the same pending result. Its failure is shown by the gate.
bootOnce(bootStore).catch(() => {});

createRoot(rootElement).render(
  <StrictMode>
    <ThemeProvider>
      <MotionConfig reducedMotion="user">
        <QueryClientProvider client={queryClient}>
          <RouterProvider router={router} />
        </QueryClientProvider>
      </MotionConfig>
    </ThemeProvider>
  </StrictMode>,
);
